// Flat pictures on screen quads and grids: the overlays, the gradient washes
// and the picture passes of the scenes. Every pass shows "tex0" on the quad;
// they differ in what they do with "alpha", "inv" and "fade".
//
//   pass 0, plain:    the picture, its alpha times "alpha";
//   pass 1, scaled:   the picture times "alpha", its own alpha (for added
//                     pictures that fade by brightness);
//   pass 2, grey:     the picture's brightness times "alpha";
//   pass 3, washed:   the picture faded towards white as "alpha" goes to 0,
//                     with "alpha" in the alpha channel. White leaves the
//                     scene untouched under the multiplying blends and fades
//                     in through a white wash under alpha blending;
//   pass 4, negative: the inverted picture, its alpha times "alpha";
//   pass 5, flash:    the picture turned by "inv": 0 shows it as it is, 1
//                     inverts it, values between fold it over (|c - inv|, a
//                     solarised picture rather than flat grey) and values
//                     below 0 push it away from its negative, which raises
//                     its contrast; opaque;
//   pass 6, gradient: the same turn by "inv", then scaled by the size of
//                     "fade" (its sign is ignored), with that size as alpha.
//
// The grids count v up the screen while a picture's first row is its top,
// so v is turned over: pictures stand upright on the quads.
float4x4 matWorldViewProjection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The credits set these two as well; a flat quad needs neither.
float4x4 matWorld = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
float3 CameraPosition;
float alpha = 1.0;
float inv = 0.0;
float fade = 1.0;
texture tex0;

// The detailed pictures (the logo, the credits) cover the whole screen, so
// one mipmap level serves the whole quad: the nearest level, filtered
// linearly, keeps them sharp at every screen size for half the reads of
// blending two levels.
sampler2D image = sampler_state {
    Texture = <tex0>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = Point;
    AddressU = Clamp; AddressV = Clamp;
};

// Passes 0, 5 and 6 carry pictures drawn at about their own size or larger
// over the whole screen: the gradients, the vignette and render textures.
// They read the top level alone, which looks the same for such smooth or
// unscaled pictures and costs less still.
sampler2D topLevel = sampler_state {
    Texture = <tex0>;
    MinFilter = Linear; MagFilter = Linear; MipFilter = None;
    AddressU = Clamp; AddressV = Clamp;
};

code {
    // 0 keeps the picture, 1 inverts it; below 0, more contrast.
    vec3 turn(vec3 c, float amount) {
        vec3 turned = amount >= 0.0 ? abs(c - vec3(amount)) : c + amount * (vec3(1.0) - 2.0 * c);
        return clamp(turned, 0.0, 1.0);
    }
}

vertexshader VS {
    in vec3 POSITION;
    in vec2 TEXCOORD0;
    out vec2 uv;
    void main() {
        uv = vec2(TEXCOORD0.x, 1.0 - TEXCOORD0.y);
        gl_Position = matWorldViewProjection * vec4(POSITION, 1.0);
    }
}

pixelshader Plain {
    in vec2 uv;
    out vec4 result;
    void main() {
        vec4 c = texture(topLevel, uv);
        result = vec4(c.rgb, c.a * alpha);
    }
}

pixelshader Scaled {
    in vec2 uv;
    out vec4 result;
    void main() {
        vec4 c = texture(image, uv);
        result = vec4(c.rgb * alpha, c.a);
    }
}

pixelshader Grey {
    in vec2 uv;
    out vec4 result;
    void main() {
        vec4 c = texture(image, uv);
        float luma = dot(c.rgb, vec3(0.299, 0.587, 0.114));
        result = vec4(vec3(luma * alpha), c.a);
    }
}

pixelshader Washed {
    in vec2 uv;
    out vec4 result;
    void main() {
        vec4 c = texture(image, uv);
        float a = clamp(alpha, 0.0, 1.0) * c.a;
        result = vec4(mix(vec3(1.0), c.rgb, a), a);
    }
}

pixelshader Negative {
    in vec2 uv;
    out vec4 result;
    void main() {
        vec4 c = texture(image, uv);
        result = vec4(vec3(1.0) - c.rgb, c.a * alpha);
    }
}

pixelshader Flash {
    in vec2 uv;
    out vec4 result;
    void main() {
        result = vec4(turn(texture(topLevel, uv).rgb, inv), 1.0);
    }
}

pixelshader Gradient {
    in vec2 uv;
    out vec4 result;
    void main() {
        vec4 c = texture(topLevel, uv);
        float strength = abs(fade);
        result = vec4(turn(c.rgb, inv) * strength, clamp(strength, 0.0, 1.0) * c.a);
    }
}

technique Pictures {
    pass Plain { VertexShader = VS; PixelShader = Plain; }
    pass Scaled { VertexShader = VS; PixelShader = Scaled; }
    pass Grey { VertexShader = VS; PixelShader = Grey; }
    pass Washed { VertexShader = VS; PixelShader = Washed; }
    pass Negative { VertexShader = VS; PixelShader = Negative; }
    pass Flash { VertexShader = VS; PixelShader = Flash; }
    pass Gradient { VertexShader = VS; PixelShader = Gradient; }
}
