// The noise terrain of the bump grid scene, skinned with the box composite.
// Pass 0 lights "tex0" from "CameraPosition" (a head light), with the
// picture's own brightness as fine bumps on top of the terrain's normals,
// over a dim blue glaze ruled with grid lines, a highlight, and edges that
// fade out so the grid's square border never shows. "alpha" scales the
// result.
//
// The scene adds the terrain with the INVSRCCOLOR / ONE blend, which adds
// s(1 - s) for a source s: that grows only up to s = 1/2, so the pass keeps
// its output below one half, where brighter always adds more.
float4x4 matWorldViewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float4x4 matWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float3 CameraPosition = float3(0, 0, -80);
float alpha = 1.0;
texture tex0;

sampler2D skin = sampler_state {
    Texture = <tex0>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = None;
    AddressU = Clamp; AddressV = Clamp;
};

vertexshader VS {
    in vec3 POSITION;
    in vec3 NORMAL;
    in vec2 TEXCOORD0;
    out vec2 uv;
    out vec3 worldPosition;
    out vec3 normal;
    out vec3 alongU;
    out vec3 alongV;
    void main() {
        // The grid counts v up; the picture's first row is its top.
        uv = vec2(TEXCOORD0.x, 1.0 - TEXCOORD0.y);
        worldPosition = (matWorld * vec4(POSITION, 1.0)).xyz;
        mat3 turn = mat3(matWorld);
        normal = turn * NORMAL;
        // The picture's axes on the terrain, scaled by the relief's depth:
        // the same for every vertex, so worked out here, not per pixel.
        alongU = 6.0 * normalize(turn * vec3(1.0, 0.0, 0.0));
        alongV = 6.0 * normalize(turn * vec3(0.0, -1.0, 0.0));
        gl_Position = matWorldViewProjection * vec4(POSITION, 1.0);
    }
}

pixelshader PS {
    in vec2 uv;
    in vec3 worldPosition;
    in vec3 normal;
    in vec3 alongU;
    in vec3 alongV;
    out vec4 result;

    float brightness(vec3 c) { return dot(c, vec3(0.299, 0.587, 0.114)); }
    float height(vec2 at) { return brightness(texture(skin, at).rgb); }

    void main() {
        vec3 toEye = CameraPosition - worldPosition;
        vec3 v = dot(toEye, toEye) > 1e-12 ? normalize(toEye) : vec3(0.0, 0.0, -1.0);
        vec3 n = dot(normal, normal) > 1e-12 ? normalize(normal) : v;
        // Lit from whichever side faces the eye.
        if (dot(n, v) < 0.0) {
            n = -n;
        }
        vec2 texel = 1.0 / vec2(textureSize(skin, 0));
        // Forward differences from the picture's own texel: three reads
        // instead of five, the same slope half a texel over.
        vec3 picture = texture(skin, uv).rgb;
        float h0 = brightness(picture);
        float dhdu = height(uv + vec2(texel.x, 0.0)) - h0;
        float dhdv = height(uv + vec2(0.0, texel.y)) - h0;
        n = normalize(n - (dhdu * alongU + dhdv * alongV));

        // Thin lines every tenth of the grid, a little glaze under the
        // picture: the relief shows even where the picture is black.
        vec2 cells = uv * 10.0;
        vec2 toLine = abs(fract(cells - 0.5) - 0.5) / max(fwidth(cells), vec2(1e-6));
        float line = 1.0 - min(min(toLine.x, toLine.y), 1.0);
        vec3 glaze = vec3(0.1, 0.14, 0.22) + vec3(0.25, 0.35, 0.5) * line;

        float diffuse = max(dot(n, v), 0.0);
        float highlight = pow(diffuse, 30.0);
        vec3 lit = (picture + glaze) * (0.25 + 0.75 * diffuse) + vec3(0.5, 0.6, 0.7) * highlight;

        vec2 edge = smoothstep(vec2(0.0), vec2(0.12), uv) * smoothstep(vec2(0.0), vec2(0.12), 1.0 - uv);
        float keep = edge.x * edge.y * alpha;
        result = vec4(0.5 * clamp(lit * keep, 0.0, 1.0), 1.0);
    }
}

technique Terrain {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
