// A Gaussian blur. "radius" is the reach of the kernel in texels of the
// source, one texel being "offset"; a radius of 0 is a plain copy.
float4x4 matProjection;
float2 offset = {0.00078125, 0.0013888889};
float radius = 2.0;
texture tex0;

sampler2D image = sampler_state {
    Texture = <tex0>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = None;
    AddressU = Clamp; AddressV = Clamp;
};

vertexshader VS {
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    out vec2 uv;
    void main() {
        uv = vec2(TEXCOORD0.x, 1.0 - TEXCOORD0.y);
        gl_Position = matProjection * vec4(POSITION, 1.0);
    }
}

pixelshader PS {
    in vec2 uv;
    out vec4 result;
    void main() {
        vec2 centre = uv + 0.5 * fwidth(uv);
        // 5 x 5 taps spread over -radius..radius, weighted for a standard
        // deviation of radius / 2; the linear filter fills between the taps.
        vec2 step = offset * (radius * 0.5);
        vec3 sum = vec3(0.0);
        float total = 0.0;
        for (int j = -2; j <= 2; ++j) {
            for (int i = -2; i <= 2; ++i) {
                float weight = exp(-0.5 * float(i * i + j * j));
                sum += weight * texture(image, centre + vec2(float(i), float(j)) * step).rgb;
                total += weight;
            }
        }
        result = vec4(sum / total, 1.0);
    }
}

technique Blur {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
