// The plain copy: the picture exactly as it stands, onto the render area or
// over the whole bound render texture.
float4x4 matProjection;
texture tex0;

// Texel for texel at texel centres: point sampling gives what linear
// filtering would, at less cost.
sampler2D image = sampler_state {
    Texture = <tex0>;
    MinFilter = Point; MagFilter = Point; MipFilter = None;
    AddressU = Clamp; AddressV = Clamp;
};

vertexshader VS {
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    out vec2 centre;
    void main() {
        // The quads count v up the screen; a picture's first row is its top.
        // Pixel centres sit on whole coordinates: half a pixel more lands each
        // sample on a texel centre instead of between two texels. A pixel of
        // the quad: to the screen it shows "tex0" texel for texel; off screen
        // it fills a render texture no larger than that.
        vec2 pixel = max(fx_TargetPixel, 1.0 / vec2(textureSize(image, 0)));
        centre = vec2(TEXCOORD0.x, 1.0 - TEXCOORD0.y) + 0.5 * pixel;
        gl_Position = matProjection * vec4(POSITION, 1.0);
    }
}

pixelshader PS {
    in vec2 centre;
    out vec4 result;
    void main() {
        result = vec4(texture(image, centre).rgb, 1.0);
    }
}

technique Copy {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
