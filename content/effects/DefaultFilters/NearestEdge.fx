// Edges from the nearest neighbours: a Sobel operator on the texels around
// each pixel, one texel being "offset", its response scaled by "power". Flat
// areas come out black.
float4x4 matProjection;
float2 offset = {0.00078125, 0.0013888889};
float power = 1.0;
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
        // Each linear-filtered read half a texel off on both axes averages a
        // 2 x 2 block, and the Sobel sums are sums and differences of the
        // four blocks around the pixel: 4 reads instead of 8, the same
        // response (exactly so when "offset" is one texel).
        vec2 reach = 0.5 * offset;
        vec3 topLeft = texture(image, centre - reach).rgb;
        vec3 topRight = texture(image, centre + vec2(reach.x, -reach.y)).rgb;
        vec3 bottomLeft = texture(image, centre + vec2(-reach.x, reach.y)).rgb;
        vec3 bottomRight = texture(image, centre + reach).rgb;
        vec3 gx = (topRight + bottomRight) - (topLeft + bottomLeft);
        vec3 gy = (bottomLeft + bottomRight) - (topLeft + topRight);
        // A full step between black and white gives a response of 1 before
        // "power" (the operator's scale of 4 is what the 2 x 2 averages take
        // away).
        vec3 edge = sqrt(gx * gx + gy * gy);
        result = vec4(clamp(edge * power, 0.0, 1.0), 1.0);
    }
}

technique Edge {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
