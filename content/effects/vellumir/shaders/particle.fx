// The particle stream. Each particle arrives as four vertices that share its
// centre (POSITION) and attributes (NORMAL) and differ only in a corner
// offset of +-0.5 (TEXCOORD0); the vertex program opens them into a square
// facing the camera.
//
// Attributes: x is the square's side in world units, y its brightness, z
// picks the sprite (cell floor(z) of the first 32 cells of the font sheet in
// "tex0", 16 x 16 cells) and turns the square by z x "const_rot" radians.
//
// Colour comes from the six point lights "Light1" to "Light6", each with a
// hue of its own, over a faint blue ambient. Particles fade out with their
// distance from "CameraPosition", completely at "FogEnd" tens of units
// (the stream is 400 units long, so the scene's 35 fogs at 350). "alpha"
// scales the opacity of the whole stream.
float4x4 matViewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float4x4 matView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float3 CameraPosition = float3(0, 0, -200);
float FogEnd = 35.0;
float alpha = 1.0;
float const_rot = 1.0;
float3 Light1 = float3(-150, 5, 10);
float3 Light2 = float3(-50, 40, 0);
float3 Light3 = float3(50, 8, 30);
float3 Light4 = float3(100, 15, 15);
float3 Light5 = float3(150, 6, 3);
float3 Light6 = float3(0, 19, 8);
texture tex0;

// The nearest mipmap level, filtered linearly: on sprites this small the
// step between levels does not show, and blending two levels would double
// the reads of the scene's costliest pass.
sampler2D sprites = sampler_state {
    Texture = <tex0>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = Point;
    AddressU = Clamp; AddressV = Clamp;
};

code {
    // Light falls to half at this distance, and fast beyond it, so each
    // light colours its own stretch of the stream instead of all of them
    // mixing to grey.
    const float lightReach = 40.0;

    vec3 pointLight(vec3 position, vec3 light, vec3 hue) {
        vec3 d = (light - position) / lightReach;
        float r2 = dot(d, d);
        return hue / (1.0 + r2 * r2);
    }
}

vertexshader VS {
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    in vec3 NORMAL;
    out vec2 uv;
    out vec3 colour;
    out float opacity;
    void main() {
        // The camera's right and up in world space: the first two columns of
        // the view matrix's rotation.
        vec3 right = vec3(matView[0][0], matView[1][0], matView[2][0]);
        vec3 up = vec3(matView[0][1], matView[1][1], matView[2][1]);
        float turn = NORMAL.z * const_rot;
        float c = cos(turn), s = sin(turn);
        vec2 corner = vec2(c * TEXCOORD0.x - s * TEXCOORD0.y, s * TEXCOORD0.x + c * TEXCOORD0.y);
        vec3 world = POSITION + (corner.x * right + corner.y * up) * NORMAL.x;
        gl_Position = matViewProjection * vec4(world, 1.0);

        // The cell's picture, inset half a texel so neighbours do not bleed in.
        float cell = clamp(floor(NORMAL.z), 0.0, 31.0);
        vec2 origin = vec2(mod(cell, 16.0), floor(cell / 16.0));
        vec2 inCell = vec2(0.5 + TEXCOORD0.x, 0.5 - TEXCOORD0.y) * (31.0 / 32.0) + 0.5 / 32.0;
        uv = (origin + inCell) / 16.0;

        vec3 light = vec3(0.08, 0.1, 0.2);
        light += pointLight(POSITION, Light1, vec3(1.0, 0.25, 0.1));
        light += pointLight(POSITION, Light2, vec3(0.2, 0.45, 1.0));
        light += pointLight(POSITION, Light3, vec3(1.0, 0.75, 0.1));
        light += pointLight(POSITION, Light4, vec3(0.2, 1.0, 0.45));
        light += pointLight(POSITION, Light5, vec3(0.8, 0.2, 1.0));
        light += pointLight(POSITION, Light6, vec3(0.1, 0.9, 1.0));
        colour = vec3(1.0) - exp(-2.0 * light * max(NORMAL.y, 0.0));

        float fogEnd = max(FogEnd * 10.0, 1e-3);
        float distance = length(POSITION - CameraPosition);
        float clear = 1.0 - smoothstep(0.25 * fogEnd, fogEnd, distance);
        opacity = clamp(alpha, 0.0, 1.0) * clear;
        // A particle this faint blends to nothing in an 8-bit target: all
        // four corners go outside the view, so its square is clipped away
        // instead of being filled for no change.
        if (opacity < 0.5 / 255.0) {
            gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        }
    }
}

pixelshader PS {
    in vec2 uv;
    in vec3 colour;
    in float opacity;
    out vec4 result;
    void main() {
        // The sheet's colour equals its coverage: the coverage is the shape.
        float coverage = texture(sprites, uv).a;
        result = vec4(colour, coverage * opacity);
    }
}

technique Particles {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
