// The colour strip along the lower edge of the render area: a rainbow that
// runs once across the screen.
float4x4 matProjection;

vertexshader VS {
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    out float hue;
    void main() {
        hue = TEXCOORD0.x;
        gl_Position = matProjection * vec4(POSITION, 1.0);
    }
}

pixelshader PS {
    in float hue;
    out vec4 result;
    void main() {
        vec3 phase = vec3(hue) + vec3(0.0, 1.0 / 3.0, 2.0 / 3.0);
        result = vec4(0.5 + 0.5 * cos(6.2831853 * phase), 1.0);
    }
}

technique Strip {
    pass P0 { VertexShader = VS; PixelShader = PS; }
}
