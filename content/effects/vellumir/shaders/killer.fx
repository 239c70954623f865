// The textured boxes, alone and in the stencil composite.
//
//   pass 0, depth: the mesh's depth only. It turns colour writes off itself
//                  and sets nothing else, so the depth writes, depth test,
//                  culling and stencil counting the composite chose for each
//                  of its steps stay in force.
//   pass 1, lit:   "tex0" lit by a point light at "LightPosition", with a
//                  highlight that follows the eye and a cool rim. "fade" is
//                  the exposure: 0 black, 1 soft, 3 full.
//
// Both passes place the mesh with exactly the same arithmetic, so the lit
// pass meets the depth of the depth pass under an EQUAL test.
//
// The scenes give the light in world space but only the combined matrix of
// the mesh; the light is taken in the mesh's own space, which for meshes
// drawn about the origin puts it on the same side as in the world. The eye
// itself is recovered from the matrix, for the highlight.
float4x4 matWorldViewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float3 LightPosition = float3(0, 0, -200);
float fade = 1.0;
texture tex0;

// The nearest mipmap level, filtered linearly: on the tumbling boxes the
// step from one level to the next does not show, and blending two levels
// would double the reads of the lit pass.
sampler2D skin = sampler_state {
    Texture = <tex0>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = Point;
    AddressU = Wrap; AddressV = Wrap;
};

vertexshader Depth {
    in vec3 POSITION;
    invariant gl_Position;
    void main() {
        gl_Position = matWorldViewProjection * vec4(POSITION, 1.0);
    }
}

pixelshader Nothing {
    out vec4 result;
    void main() { result = vec4(0.0); }
}

vertexshader LitVS {
    in vec3 POSITION;
    in vec3 NORMAL;
    in vec2 TEXCOORD0;
    invariant gl_Position;
    out vec2 uv;
    out vec3 normal;
    out vec3 toLight;
    out vec3 toEye;
    void main() {
        uv = TEXCOORD0;
        normal = NORMAL;
        toLight = LightPosition - POSITION;
        // The eye is the one point the matrix sends to x = y = w = 0.
        vec4 eye = inverse(matWorldViewProjection) * vec4(0.0, 0.0, 1.0, 0.0);
        toEye = abs(eye.w) > 1e-20 ? eye.xyz / eye.w - POSITION : toLight;
        gl_Position = matWorldViewProjection * vec4(POSITION, 1.0);
    }
}

pixelshader LitPS {
    in vec2 uv;
    in vec3 normal;
    in vec3 toLight;
    in vec3 toEye;
    out vec4 result;

    vec3 safeNormalize(vec3 v, vec3 otherwise) {
        float lengthSquared = dot(v, v);
        return lengthSquared > 1e-20 ? v * inversesqrt(lengthSquared) : otherwise;
    }

    void main() {
        vec3 v = safeNormalize(toEye, vec3(0.0, 0.0, 1.0));
        vec3 l = safeNormalize(toLight, v);
        // A mesh without normals is lit as if it faced the light.
        vec3 n = safeNormalize(normal, l);
        float diffuse = max(dot(n, l), 0.0);
        float highlight = pow(max(dot(n, safeNormalize(l + v, n)), 0.0), 40.0);
        float rim = pow(1.0 - abs(dot(n, v)), 3.0);
        vec3 base = texture(skin, uv).rgb;
        vec3 light = base * (0.15 + 0.6 * diffuse) + vec3(0.5 * highlight) +
                     vec3(0.15, 0.3, 0.5) * rim;
        // An exposure curve: bright skins stay coloured instead of burning
        // out to white at the scenes' fade of 3.
        result = vec4(vec3(1.0) - exp(-max(fade, 0.0) * light), 1.0);
    }
}

technique Boxes {
    pass Depth {
        VertexShader = Depth; PixelShader = Nothing;
        ColorWriteEnable = 0;
    }
    pass Lit { VertexShader = LitVS; PixelShader = LitPS; }
}
