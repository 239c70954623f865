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
    out vec2 uv;
    void main() {
        uv = vec2(TEXCOORD0.x, 1.0 - TEXCOORD0.y);
        gl_Position = matProjection * vec4(POSITION, 1.0);
    }
}

pixelshader PS {
    in vec2 uv;
    out vec4 result;
    vec3 at(vec2 centre, float i, float j) {
        return texture(image, centre + vec2(i, j) * offset).rgb;
    }
    void main() {
        vec2 centre = uv + 0.5 * fwidth(uv);
        vec3 topLeft = at(centre, -1.0, -1.0), top = at(centre, 0.0, -1.0),
             topRight = at(centre, 1.0, -1.0), left = at(centre, -1.0, 0.0),
             right = at(centre, 1.0, 0.0), bottomLeft = at(centre, -1.0, 1.0),
             bottom = at(centre, 0.0, 1.0), bottomRight = at(centre, 1.0, 1.0);
        vec3 gx = (topRight + 2.0 * right + bottomRight) - (topLeft + 2.0 * left + bottomLeft);
        vec3 gy = (bottomLeft + 2.0 * bottom + bottomRight) - (topLeft + 2.0 * top + topRight);
        // A full step between black and white gives a response of 1 (the
        // operator's 4 scaled away) before "power".
        vec3 edge = sqrt(gx * gx + gy * gy) * 0.25;
        result = vec4(clamp(edge * power, 0.0, 1.0), 1.0);
    }
}

technique Edge {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
