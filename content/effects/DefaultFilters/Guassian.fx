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
    out vec2 centre;
    void main() {
        // Half a pixel on, to the pixel's centre on the texture. A pixel of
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
        // A 5 x 5 kernel, taps spread over -radius..radius and weighted for a
        // standard deviation of radius / 2 (exp(-k * k / 2) at tap k). It is
        // separable, so along each axis the taps at 1 and 2 steps are taken
        // as one linear-filtered read between them, at their weighted mean
        // distance: 3 x 3 reads instead of 25, for the same kernel.
        const float pairAt = 1.1824255;   // (e^-0.5 + 2 e^-2) / (e^-0.5 + e^-2)
        const float middle = 0.40261995;  // 1 / (1 + 2 (e^-0.5 + e^-2))
        const float pair = 0.29869003;    // (e^-0.5 + e^-2) / (1 + 2 (e^-0.5 + e^-2))
        vec2 step = offset * (radius * 0.5 * pairAt);
        vec2 across = vec2(step.x, 0.0), down = vec2(0.0, step.y);
        vec3 mid = texture(image, centre).rgb;
        vec3 sides = texture(image, centre - across).rgb + texture(image, centre + across).rgb +
                     texture(image, centre - down).rgb + texture(image, centre + down).rgb;
        vec3 corners = texture(image, centre - step).rgb + texture(image, centre + step).rgb +
                       texture(image, centre + vec2(step.x, -step.y)).rgb +
                       texture(image, centre + vec2(-step.x, step.y)).rgb;
        result = vec4(middle * middle * mid + middle * pair * sides + pair * pair * corners, 1.0);
    }
}

technique Blur {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
