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
    out vec2 uv;
    void main() {
        // The quads count v up the screen; a picture's first row is its top.
        uv = vec2(TEXCOORD0.x, 1.0 - TEXCOORD0.y);
        gl_Position = matProjection * vec4(POSITION, 1.0);
    }
}

pixelshader PS {
    in vec2 uv;
    out vec4 result;
    void main() {
        // Pixel centres sit on whole coordinates: half a pixel more lands each
        // sample on a texel centre instead of between two texels.
        vec2 centre = uv + 0.5 * fwidth(uv);
        result = vec4(texture(image, centre).rgb, 1.0);
    }
}

technique Copy {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
