enable chromium_experimental_immediate;

fn bswap32(v: u32, le: bool) -> u32 {
    return select(((v & 0xFFu) << 24u) | ((v & 0xFF00u) << 8u) | ((v >> 8u) & 0xFF00u) | (v >> 24u), v, le);
}
fn bswap16(v: u32, le: bool) -> u32 {
    return select(((v & 0xFFu) << 8u) | (v >> 8u), v, le);
}
fn load_word(p: ptr<storage, array<u32>>, word_idx: u32) -> u32 {
    if (word_idx < arrayLength(p)) {
        return (*p)[word_idx];
    }
    return 0u;
}
fn load_u32_raw(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
    let word_idx = byte_off >> 2u;
    let sub = byte_off & 3u;
    let lo = load_word(p, word_idx);
    if (sub == 0u) {
        return lo;
    }
    let shift = sub * 8u;
    return (lo >> shift) | (load_word(p, word_idx + 1u) << (32u - shift));
}
fn load_u16(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
    let word_idx = byte_off >> 2u;
    let sub = byte_off & 3u;
    let w = load_word(p, word_idx);
    var v: u32;
    if (sub <= 2u) {
        v = (w >> (sub * 8u)) & 0xFFFFu;
    } else {
        v = (w >> 24u) | ((load_word(p, word_idx + 1u) & 0xFFu) << 8u);
    }
    return bswap16(v, le);
}
fn load_u32(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
    return bswap32(load_u32_raw(p, byte_off), le);
}
fn load_f32(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> f32 {
    return bitcast<f32>(load_u32(p, byte_off, le));
}
fn raw_fetch_u8_4(p: ptr<storage, array<u32>>, byte_off: u32) -> vec4u {
    let v = load_u32_raw(p, byte_off);
    return vec4u(v & 0xFFu, (v >> 8u) & 0xFFu, (v >> 16u) & 0xFFu, v >> 24u);
}
fn raw_fetch_u16_1(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> u32 {
    return load_u16(p, byte_off, le);
}
fn raw_fetch_f32_3(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec3f {
    return vec3f(load_f32(p, byte_off, le), load_f32(p, byte_off + 4u, le), load_f32(p, byte_off + 8u, le));
}
fn fetch_s16_1(p: ptr<storage, array<u32>>, byte_off: u32, frac: u32, le: bool) -> f32 {
    return f32(bitcast<i32>(raw_fetch_u16_1(p, byte_off, le) << 16u) >> 16u) / f32(1u << frac);
}

fn fetch_f32_3(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec3f {
    return raw_fetch_f32_3(p, byte_off, le);
}

fn fetch_rgba8(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    return vec4f(raw_fetch_u8_4(p, byte_off)) / 255.0;
}
fn tev_overflow_vec3f(in: vec3f) -> vec3f {
    let byte_space = in * 255.0;
    return (byte_space - floor(byte_space / 256.0) * 256.0) / 255.0;
}

struct Immediate {
    vtx_start: u32,
    current_pnmtx: u32,
    fog_range_base: u32,
    array_base: u32,
};
var<immediate> imm: Immediate;
struct Uniform {
    render_viewport_size: vec2f,
    logical_viewport_size: vec2f,
    proj: mat4x4f,
    postex_mtx: array<mat3x4f, 20>,
    nrm_mtx: array<mat3x4f, 10>,
    kcolor1: vec4f,
    postmtx: array<mat3x4f, 20>,
    texcoord_scale: array<vec4f, 8>,
    ind_mtx: array<mat2x4f, 3>,
    tex1_size_bias: vec4f,
    tex2_size_bias: vec4f,
    tex3_size_bias: vec4f,
};
@group(0) @binding(0)
var<storage, read> vbuf: array<u32>;
@group(0) @binding(1)
var<storage, read> abuf: array<u32>;
@group(1) @binding(0)
var<uniform> ubuf: Uniform;
@group(2) @binding(2)
var tex1: texture_2d<f32>;
@group(2) @binding(3)
var tex1_samp: sampler;
@group(2) @binding(4)
var tex2: texture_2d<f32>;
@group(2) @binding(5)
var tex2_samp: sampler;
@group(2) @binding(6)
var tex3: texture_2d<f32>;
@group(2) @binding(7)
var tex3_samp: sampler;
struct VertexOutput {
    @builtin(position) pos: vec4f,
    @location(0) cc0: vec4f,
    @location(1) tex0_uv: vec2f,
    @location(2) tex1_uvw: vec3f,
};
@vertex
fn vs_main(@builtin(vertex_index) vidx: u32) -> VertexOutput {
    var out: VertexOutput;
    let in_pnmtxidx = imm.current_pnmtx;
    let in_pos = fetch_f32_3(&vbuf, imm.vtx_start + vidx * 18u + 0u, false);
    let in_clr0 = fetch_rgba8(&vbuf, imm.vtx_start + vidx * 18u + 12u, false);
    let in_tex0_uv = vec2f(fetch_s16_1(&abuf, abuf[imm.array_base + 4u] + raw_fetch_u16_1(&vbuf, imm.vtx_start + vidx * 18u + 16u, false) * 8u + 0u + 0u, 7u, true), fetch_s16_1(&abuf, abuf[imm.array_base + 4u] + raw_fetch_u16_1(&vbuf, imm.vtx_start + vidx * 18u + 16u, false) * 8u + 0u + 2u, 7u, true));
    let mv_pos = vec4f(in_pos, 1.0) * ubuf.postex_mtx[in_pnmtxidx];
    out.pos = vec4f(mv_pos, 1.0) * ubuf.proj;
    let nrm_tmp = vec4f(vec3f(1.0, 0.0, 0.0), 0.0) * ubuf.nrm_mtx[in_pnmtxidx];
    let mv_nrm = select(nrm_tmp, normalize(nrm_tmp), dot(nrm_tmp, nrm_tmp) > 1e-10);
    var cc0_lit: vec4f;
    cc0_lit = in_clr0;
    cc0_lit.a = in_clr0.a;
    out.cc0 = cc0_lit;
    var tc0 = vec4f(in_tex0_uv, 1.0, 1.0);
    var tc0_tmp = tc0.xyz;
    tc0_tmp.z = 1.0f;
    var tc0_proj = tc0_tmp;
    out.tex0_uv = tc0_proj.xy;
    var tc1 = vec4f(in_tex0_uv, 1.0, 1.0);
    var tc1_tmp = tc1 * ubuf.postex_mtx[10];
    tc1_tmp = normalize(tc1_tmp);
    var tc1_proj = vec4f(tc1_tmp.xyz, 1.0) * ubuf.postmtx[2];
    out.tex1_uvw = tc1_proj.xyz;
    return out;
}
@fragment
fn fs_main(in: VertexOutput) -> @location(0) vec4f {
    var prev: vec4f;
    var rast0 = in.cc0;
    var tex0_uv = in.tex0_uv.xy;
    var tex1_uv = in.tex1_uvw.xy / in.tex1_uvw.z;
    // Indirect stage 0
    var t_IndTexCoord0 = 255.0 * textureSampleBias(tex3, tex3_samp, tex1_uv * ubuf.texcoord_scale[1].xy * vec2f((1.0 / 4.0), 1.0) / ubuf.tex3_size_bias.xy, ubuf.tex3_size_bias.z).abg;
    var t_TexCoord = vec2f(0.0);
    // TEV stage 0 indirect
    var ind0_coord = t_IndTexCoord0;
    ind0_coord = ind0_coord + vec3f(1.0, 1.0, 1.0) * -128.0;
    let ind0_c0 = ubuf.ind_mtx[0][0];
    let ind0_c1 = ubuf.ind_mtx[0][1];
    var ind0_texel = tex0_uv * ubuf.texcoord_scale[0].xy;
    t_TexCoord = ind0_texel + (vec2f(dot(vec3f(ind0_c0.xz, ind0_c1.x), ind0_coord), dot(vec3f(ind0_c0.yw, ind0_c1.y), ind0_coord)) * ind0_c1.z);
    var ind0_uv = t_TexCoord / ubuf.tex1_size_bias.xy;
    var sampled0 = textureSampleBias(tex1, tex1_samp, ind0_uv, ubuf.tex1_size_bias.z);
    // TEV stage 1 indirect
    var ind1_texel = tex1_uv * ubuf.texcoord_scale[1].xy;
    t_TexCoord += vec2f((ind1_texel.x % 16.0), ind1_texel.y);
    // TEV stage 0
    prev = vec4f(clamp(((mix(vec3f(sampled0.rgb), vec3f(rast0.rgb), vec3f(vec3f(sampled0.a))) + rast0.rgb)), vec3f(0.0), vec3f(1.0)), prev.a);
    prev.a = clamp(((mix(0.0, 0.0, 0.0) + rast0.a)), 0.0, 1.0);
    let tev1_ca = vec3f(prev.rgb);
    let tev1_cb = vec3f(vec3f(0.0));
    // TEV stage 1
    prev = vec4f(clamp(((mix(vec3f(prev.rgb), vec3f(vec3f(0.0)), vec3f(vec3f(0.0))) + ubuf.kcolor1.rgb)), vec3f(-4.0), vec3f(4.0)), prev.a);
    prev.a = clamp(select(0.0, ubuf.kcolor1.a, round(dot(tev1_ca.rg * 255.0, vec2(1.0, 256.0))) > round(dot(tev1_cb.rg * 255.0, vec2(1.0, 256.0)))) + 0.0, 0.0, 1.0);
    prev = vec4f(tev_overflow_vec3f(prev.rgb), prev.a);
    // Alpha compare
    let alphaCompare = u32(round(clamp(prev.a, 0.0, 1.0) * 255.0));
    if (!(alphaCompare > 10u)) { discard; }
    prev.a = 1.0;
    return prev;
}
