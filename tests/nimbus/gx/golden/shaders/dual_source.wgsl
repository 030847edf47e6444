enable dual_source_blending;
enable chromium_experimental_immediate;

fn bswap32(v: u32, le: bool) -> u32 {
    return select(((v & 0xFFu) << 24u) | ((v & 0xFF00u) << 8u) | ((v >> 8u) & 0xFF00u) | (v >> 24u), v, le);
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
fn raw_fetch_f32_3(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec3f {
    return vec3f(load_f32(p, byte_off, le), load_f32(p, byte_off + 4u, le), load_f32(p, byte_off + 8u, le));
}
fn fetch_f32_3(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec3f {
    return raw_fetch_f32_3(p, byte_off, le);
}

fn fetch_rgba8(p: ptr<storage, array<u32>>, byte_off: u32, le: bool) -> vec4f {
    return vec4f(raw_fetch_u8_4(p, byte_off)) / 255.0;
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
    texcoord_scale: array<vec4f, 8>,
};
@group(0) @binding(0)
var<storage, read> vbuf: array<u32>;
@group(0) @binding(1)
var<storage, read> abuf: array<u32>;
@group(1) @binding(0)
var<uniform> ubuf: Uniform;
struct VertexOutput {
    @builtin(position) pos: vec4f,
    @location(0) cc0: vec4f,
};
@vertex
fn vs_main(@builtin(vertex_index) vidx: u32) -> VertexOutput {
    var out: VertexOutput;
    let in_pnmtxidx = imm.current_pnmtx;
    let in_pos = fetch_f32_3(&vbuf, imm.vtx_start + vidx * 16u + 0u, false);
    let in_clr0 = fetch_rgba8(&vbuf, imm.vtx_start + vidx * 16u + 12u, false);
    let mv_pos = vec4f(in_pos, 1.0) * ubuf.postex_mtx[in_pnmtxidx];
    out.pos = vec4f(mv_pos, 1.0) * ubuf.proj;
    let nrm_tmp = vec4f(vec3f(1.0, 0.0, 0.0), 0.0) * ubuf.nrm_mtx[in_pnmtxidx];
    let mv_nrm = select(nrm_tmp, normalize(nrm_tmp), dot(nrm_tmp, nrm_tmp) > 1e-10);
    var cc0_lit: vec4f;
    cc0_lit = in_clr0;
    cc0_lit.a = in_clr0.a;
    out.cc0 = cc0_lit;
    return out;
}

struct FragmentOutput {
    @location(0) @blend_src(0) color: vec4f,
    @location(0) @blend_src(1) blend: vec4f,
};
@fragment
fn fs_main(in: VertexOutput) -> FragmentOutput {
    var prev: vec4f;
    var rast0 = in.cc0;
    // TEV stage 0
    prev = vec4f(clamp(((mix(vec3f(vec3f(0.0)), vec3f(vec3f(0.0)), vec3f(vec3f(0.0))) + rast0.rgb)), vec3f(0.0), vec3f(1.0)), prev.a);
    prev.a = clamp(((mix(0.0, 0.0, 0.0) + rast0.a)), 0.0, 1.0);
    return FragmentOutput(vec4f(prev.rgb, 1.0), prev);
}
