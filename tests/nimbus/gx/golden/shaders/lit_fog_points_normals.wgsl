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
fn load_u8(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
    return (load_word(p, byte_off >> 2u) >> ((byte_off & 3u) * 8u)) & 0xFFu;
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
fn raw_fetch_u8_1(p: ptr<storage, array<u32>>, byte_off: u32) -> u32 {
    return load_u8(p, byte_off);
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

struct Light {
    pos: vec3f,
    dir: vec3f,
    color: vec4f,
    cos_att: vec3f,
    dist_att: vec3f,
};
struct Fog {
    color: vec4f,
    a: f32,
    b: f32,
    c: f32,
    range_center: f32,
    range_k: array<vec4f, 3>,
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
    line_width: f32,
    line_aspect_y: f32,
    line_tex_offset: f32,
    line_texcoord_mask: u32,
    proj: mat4x4f,
    postex_mtx: array<mat3x4f, 20>,
    nrm_mtx: array<mat3x4f, 10>,
    lights: array<Light, 8>,
    lightState0: u32,
    lightState1: u32,
    lightState0a: u32,
    lightState1a: u32,
    cc1_mat: vec4f,
    fog: Fog,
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
    @location(0) mv_nrm: vec3f,
    @location(1) cc1: vec4f,
};
@vertex
fn vs_main(@builtin(vertex_index) vidx: u32,
    @builtin(instance_index) iidx: u32) -> VertexOutput {
    var out: VertexOutput;
    let in_vidx = iidx;
    let in_pos = fetch_f32_3(&vbuf, imm.vtx_start + in_vidx * 18u + 0u, false);
    let in_pnmtxidx = (raw_fetch_u8_1(&vbuf, imm.vtx_start + in_vidx * 18u + 16u) / 3u);
    let mv_pos = vec4f(in_pos, 1.0) * ubuf.postex_mtx[in_pnmtxidx];
    let in_nrm = vec3f(fetch_s16_1(&abuf, abuf[imm.array_base + 1u] + raw_fetch_u8_1(&vbuf, imm.vtx_start + in_vidx * 18u + 17u) * 6u + 0u + 0u, 14u, false), fetch_s16_1(&abuf, abuf[imm.array_base + 1u] + raw_fetch_u8_1(&vbuf, imm.vtx_start + in_vidx * 18u + 17u) * 6u + 0u + 2u, 14u, false), fetch_s16_1(&abuf, abuf[imm.array_base + 1u] + raw_fetch_u8_1(&vbuf, imm.vtx_start + in_vidx * 18u + 17u) * 6u + 0u + 4u, 14u, false));
    let in_clr0 = fetch_rgba8(&vbuf, imm.vtx_start + in_vidx * 18u + 12u, false);
    let clip = vec4f(mv_pos, 1.0) * ubuf.proj;
    let viewport_scale = ubuf.render_viewport_size / max(ubuf.logical_viewport_size, vec2f(1.0));
    let point_size = ubuf.line_width * min(viewport_scale.x, viewport_scale.y);
    let x_sign = select(-1.0, 1.0, (vidx & 1u) != 0u);
    let y_sign = select(-1.0, 1.0, vidx >= 2u);
    let offset_px = vec2f(x_sign, y_sign) * (point_size / 2.0);
    let offset_ndc = (offset_px * 2.0) / ubuf.render_viewport_size;
    out.pos = vec4f(clip.xy + offset_ndc * clip.w, clip.zw);
    let nrm_tmp = vec4f(in_nrm, 0.0) * ubuf.nrm_mtx[in_pnmtxidx];
    let mv_nrm = select(nrm_tmp, normalize(nrm_tmp), dot(nrm_tmp, nrm_tmp) > 1e-10);
    out.mv_nrm = mv_nrm;
    var cc1_lit: vec4f;
    cc1_lit = ubuf.cc1_mat;
    {
      var lighting = vec4f(0.0, 0.0, 0.0, 0.0);
      for (var i = 0u; i < 8u; i++) {
          if ((ubuf.lightState1a & (1u << i)) == 0u) { continue; }
          var light = ubuf.lights[i];
          var ldir = light.pos - mv_pos;
          var dist2 = dot(ldir, ldir);
          var dist = sqrt(dist2);
          ldir = ldir / dist;
          var attn: f32;
          attn = select(0.0, max(0.0, dot(mv_nrm, light.dir)), dot(mv_nrm, ldir) >= 0.0);
          var cos_attn = dot(light.cos_att, vec3f(1.0, attn, attn * attn));
          var dist_attn = max(0.0, dot(normalize(light.dist_att), vec3f(1.0, attn, attn * attn)));;
          attn = max(0.0, cos_attn / dist_attn);
          var diff = dot(ldir, mv_nrm);
          lighting = lighting + (attn * diff * light.color);
      }
      cc1_lit.a = (vec4f(0.0, 0.0, 0.0, 0.0) * clamp(lighting, vec4f(0.0), vec4f(1.0))).a;
    }
    out.cc1 = cc1_lit;
    return out;
}

struct FragmentOutput {
    @location(0) color: vec4f,
    @location(1) normal: vec4f,
};
@fragment
fn fs_main(in: VertexOutput) -> FragmentOutput {
    var prev: vec4f;
    var rast1 = in.cc1;
    // TEV stage 0
    prev = vec4f(clamp(((mix(vec3f(vec3f(0.0)), vec3f(vec3f(0.0)), vec3f(vec3f(0.0))) + rast1.rgb)), vec3f(0.0), vec3f(1.0)), prev.a);
    prev.a = clamp(((mix(0.0, 0.0, 0.0) + rast1.a)), 0.0, 1.0);
    // Orthographic fog
    var fogBase = ubuf.fog.a * (1.0 - in.pos.z);
        fogBase *= bitcast<f32>(abuf[imm.fog_range_base + u32(in.pos.x)]);
    var fogF = clamp(fogBase - ubuf.fog.c, 0.0, 1.0);
    var fogZ = 1.0 - exp2(-8.0 * fogF * fogF);
    prev = vec4f(mix(prev.rgb, ubuf.fog.color.rgb, clamp(fogZ, 0.0, 1.0)), prev.a);
    // Alpha compare
    discard;
    var out: FragmentOutput;
    out.color = prev;
    let nrm_len_sq = dot(in.mv_nrm, in.mv_nrm);
    let unit_nrm = select(vec3f(0.0), normalize(in.mv_nrm), nrm_len_sq > 1e-10);
    out.normal = vec4f(unit_nrm * 0.5 + 0.5, select(0.0, 1.0, nrm_len_sq > 1e-10));
    return out;
}
