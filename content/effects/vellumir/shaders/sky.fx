// Backdrops: a picture on a screen quad (the gradient sky behind the
// particles) or on the sky plane mesh (the light map above the lit sphere).
// Pass 0 shows "tex0" with its alpha times "alpha".
float4x4 matWorldViewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float alpha = 1.0;
texture tex0;

// Clamped: the quad's gradient does not bleed its top row into its bottom
// one. The quad and the sky plane keep their coordinates within 0..1, where
// mirrored addressing would give the same picture (up to rounding) at a
// higher cost on a software rasteriser. Both show their picture at about its
// own size or larger, where the top level is the one a mipmap filter would
// pick: reading it alone gives the same picture without working out a
// level for every pixel.
sampler2D sky = sampler_state {
    Texture = <tex0>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = None;
    AddressU = Clamp; AddressV = Clamp;
};

vertexshader VS {
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    out vec2 uv;
    void main() {
        // Upright on the screen quads, which count v up the screen.
        uv = vec2(TEXCOORD0.x, 1.0 - TEXCOORD0.y);
        gl_Position = matWorldViewProjection * vec4(POSITION, 1.0);
    }
}

pixelshader PS {
    in vec2 uv;
    out vec4 result;
    void main() {
        vec4 c = texture(sky, uv);
        result = vec4(c.rgb, c.a * alpha);
    }
}

technique Sky {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
