float a;
float1 b = 2;
float2 c = {1, -2};
float3 d = float3(1e3, .5f, -0);
float4 e = 1;
float4x4 m : WORLDVIEWPROJECTION;
matrix n = {1,0,0,0, 0,1,0,0, 0,0,1,0, 0,0,0,1};
texture t;
texture2D u;
sampler2D s = sampler_state { Texture = <t>; MinFilter = Linear; MagFilter = Point;
    MipFilter = Anisotropic; AddressU = Clamp; AddressV = Border; };
sampler r = sampler_state { Texture = (u); AddressU = mirror; };
code { vec4 k(vec4 x) { return x * a; } /* } */ // }
}
vertexshader VS { in vec3 POSITION; void main() { gl_Position = m * vec4(POSITION, 1.0); } }
pixelshader PS { out vec4 o; void main() { o = k(e) + texture(s, vec2(0)); } }
technique T {
    pass P0 {
        VertexShader = compile vs_3_0 VS(); PixelShader = PS;
        ZEnable = false; ZWriteEnable = TRUE; ZFunc = LessEqual; CullMode = D3DCULL_NONE;
        AlphaBlendEnable = true; SrcBlend = SrcAlpha; DestBlend = InvSrcAlpha; BlendOp = RevSubtract;
        StencilEnable = true; StencilFail = Keep; StencilZFail = Decr; StencilPass = IncrSat;
        StencilFunc = NotEqual; StencilRef = 3; StencilMask = 0xff; StencilWriteMask = 255;
        ColorWriteEnable = Red | Green | Blue | Alpha; D3DRS_ZENABLE = 1;
    }
    pass { VertexShader = VS; PixelShader = PS; }
}
technique { pass { VertexShader = VS; PixelShader = PS; } };
