// The last pass of the blur chains: the picture "tex0" combined with its
// blurred copy "tex1" (a smaller render texture) by "radius". With a radius
// of 0 every pass shows "tex0" unchanged.
//   pass 0, glow:   the blur added on top of the picture;
//   pass 1, bloom:  only the bright parts of the blur added;
//   pass 2, strong: the blur screened over the picture, which brightens
//                   everything the blur reaches.
float4x4 matProjection;
float radius = 1.0;
texture tex0;
texture tex1;

// The picture is drawn texel for texel and read at texel centres, where
// point sampling gives what linear filtering would, at less cost.
sampler2D picture = sampler_state {
    Texture = <tex0>;
    MinFilter = Point; MagFilter = Point; MipFilter = None;
    AddressU = Clamp; AddressV = Clamp;
};
sampler2D blurred = sampler_state {
    Texture = <tex1>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = None;
    AddressU = Clamp; AddressV = Clamp;
};

vertexshader VS {
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    out vec2 centre;
    void main() {
        // Half a pixel on, to the pixel's centre on the texture. A pixel of
        // the quad: to the screen it shows "tex0" texel for texel; off screen
        // it fills a render texture no larger than that.
        vec2 pixel = max(fx_TargetPixel, 1.0 / vec2(textureSize(picture, 0)));
        centre = vec2(TEXCOORD0.x, 1.0 - TEXCOORD0.y) + 0.5 * pixel;
        gl_Position = matProjection * vec4(POSITION, 1.0);
    }
}

pixelshader Glow {
    in vec2 centre;
    out vec4 result;
    void main() {
        vec3 base = texture(picture, centre).rgb;
        vec3 blur = texture(blurred, centre).rgb;
        result = vec4(clamp(base + blur * radius, 0.0, 1.0), 1.0);
    }
}

pixelshader Bloom {
    in vec2 centre;
    out vec4 result;
    void main() {
        vec3 base = texture(picture, centre).rgb;
        vec3 blur = texture(blurred, centre).rgb;
        vec3 bright = max(blur - vec3(0.5), vec3(0.0)) * 2.0;
        result = vec4(clamp(base + bright * radius, 0.0, 1.0), 1.0);
    }
}

pixelshader Strong {
    in vec2 centre;
    out vec4 result;
    void main() {
        vec3 base = texture(picture, centre).rgb;
        vec3 blur = clamp(texture(blurred, centre).rgb * radius, 0.0, 1.0);
        result = vec4(1.0 - (1.0 - base) * (1.0 - blur), 1.0);
    }
}

technique Combine {
    pass Glow { VertexShader = VS; PixelShader = Glow; }
    pass Bloom { VertexShader = VS; PixelShader = Bloom; }
    pass Strong { VertexShader = VS; PixelShader = Strong; }
}
