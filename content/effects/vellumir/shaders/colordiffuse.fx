// A mesh in one colour, lit by a point light: the spheres of the credits and
// the lit sphere scenes. Pass 0 gives "color" times a diffuse term from
// "LightPosition", plus a white highlight and a soft rim in the same colour,
// so a sphere added over black or multiplied over the sky shows its shape.
//
// Positions reach the world through "matWorld"; normals turn with
// "matRotation" alone, which a scene may spin apart from the mesh for a
// light that seems to wander over the surface. The alpha of "color" is an
// ambient share of the colour.
float4x4 matWorldViewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float4x4 matWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float4x4 matRotation = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float3 LightPosition = float3(0, 0, -100);
float4 color = {1, 1, 1, 0};

vertexshader VS {
    in vec3 POSITION;
    in vec3 NORMAL;
    out vec3 worldPosition;
    out vec3 normal;
    void main() {
        worldPosition = (matWorld * vec4(POSITION, 1.0)).xyz;
        // A mesh without normals reads zeros: a round mesh's normal points
        // away from its centre.
        vec3 n = dot(NORMAL, NORMAL) > 1e-12 ? NORMAL : POSITION;
        normal = mat3(matRotation) * n;
        gl_Position = matWorldViewProjection * vec4(POSITION, 1.0);
    }
}

pixelshader PS {
    in vec3 worldPosition;
    in vec3 normal;
    out vec4 result;
    void main() {
        vec3 toLight = LightPosition - worldPosition;
        float lengthSquared = dot(normal, normal);
        if (lengthSquared < 1e-12 || dot(toLight, toLight) < 1e-12) {
            result = vec4(color.rgb * color.a, 1.0);
            return;
        }
        vec3 n = normal * inversesqrt(lengthSquared);
        vec3 l = normalize(toLight);
        float diffuse = max(dot(n, l), 0.0);
        float highlight = pow(diffuse, 24.0);
        float rim = pow(1.0 - abs(dot(n, l)), 3.0);
        vec3 lit = color.rgb * (color.a + (1.0 - color.a) * diffuse + 0.35 * rim) +
                   vec3(0.6 * highlight);
        result = vec4(clamp(lit, 0.0, 1.0), 1.0);
    }
}

technique Diffuse {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
