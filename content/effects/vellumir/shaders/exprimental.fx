// Cracked glaze: a lit, textured mesh whose surface breaks into cells along
// glowing cracks. Loaded with the scene effects for experiments; no scene
// of the show draws with it yet.
//
// Pass 0 lights "tex0" from "LightPosition" (world space, through
// "matWorld"); "fade" opens the cracks from none (0) to wide (1), which glow
// in "color" with their alpha as the glow's strength; "alpha" is the
// opacity of the whole.
float4x4 matWorldViewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float4x4 matWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float3 LightPosition = float3(0, 100, -100);
float4 color = {1.0, 0.55, 0.15, 1.0};
float fade = 0.5;
float alpha = 1.0;
texture tex0;

sampler2D surface = sampler_state {
    Texture = <tex0>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = Linear;
    AddressU = Wrap; AddressV = Wrap;
};

code {
    vec2 cellPoint(vec2 cell) {
        vec2 h = vec2(dot(cell, vec2(127.1, 311.7)), dot(cell, vec2(269.5, 183.3)));
        return fract(sin(h) * 43758.5453);
    }

    // Distance to the nearest border between the cells of a jittered grid.
    float crackDistance(vec2 p) {
        vec2 base = floor(p);
        vec2 nearest = vec2(0.0);
        vec2 nearestCell = vec2(0.0);
        float best = 8.0;
        for (int j = -1; j <= 1; ++j) {
            for (int i = -1; i <= 1; ++i) {
                vec2 cell = base + vec2(i, j);
                vec2 d = cell + cellPoint(cell) - p;
                if (dot(d, d) < best) {
                    best = dot(d, d);
                    nearest = d;
                    nearestCell = cell;
                }
            }
        }
        float border = 8.0;
        for (int j = -2; j <= 2; ++j) {
            for (int i = -2; i <= 2; ++i) {
                vec2 cell = base + vec2(i, j);
                if (cell == nearestCell) {
                    continue;
                }
                vec2 d = cell + cellPoint(cell) - p;
                border = min(border, dot(0.5 * (nearest + d), normalize(d - nearest)));
            }
        }
        return border;
    }
}

vertexshader VS {
    in vec3 POSITION;
    in vec3 NORMAL;
    in vec2 TEXCOORD0;
    out vec2 uv;
    out vec3 worldPosition;
    out vec3 normal;
    void main() {
        uv = TEXCOORD0;
        worldPosition = (matWorld * vec4(POSITION, 1.0)).xyz;
        normal = mat3(matWorld) * NORMAL;
        gl_Position = matWorldViewProjection * vec4(POSITION, 1.0);
    }
}

pixelshader PS {
    in vec2 uv;
    in vec3 worldPosition;
    in vec3 normal;
    out vec4 result;
    void main() {
        vec3 toLight = LightPosition - worldPosition;
        vec3 l = dot(toLight, toLight) > 1e-12 ? normalize(toLight) : vec3(0.0, 0.0, -1.0);
        vec3 n = dot(normal, normal) > 1e-12 ? normalize(normal) : l;
        float diffuse = max(dot(n, l), 0.0);
        vec3 base = texture(surface, uv).rgb * (0.2 + 0.8 * diffuse);

        float width = 0.08 * clamp(fade, 0.0, 1.0);
        float border = crackDistance(uv * 6.0);
        float inCrack = width > 0.0 ? 1.0 - smoothstep(0.0, width, border) : 0.0;
        float glow = width > 0.0 ? exp(-border / (width * 1.5)) * color.a : 0.0;
        vec3 c = mix(base, vec3(0.02), inCrack) + color.rgb * glow;
        result = vec4(clamp(c, 0.0, 1.0), clamp(alpha, 0.0, 1.0));
    }
}

technique Crack {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
