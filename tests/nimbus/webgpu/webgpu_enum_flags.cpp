// Observers of the flag types and of the enums recognised by behaviour.
#include "tests/nimbus/webgpu/webgpu_enums.h"

namespace nimbus::webgpu::test {

// Maps the name of an enum or flag type to an observer, which takes a raw number and returns the
// name that Dawn's behaviour gives it, or an empty string when it cannot tell. Observers provoke a
// validation error and pick the name out of its text, or draw with the value and judge the pixels
// read back; some try the first and fall back on the second. Building the map makes no device
// call: the work happens when an observer runs.
std::map<std::string, TObserver> FlagAndBehaviourObservers() {
  using E = TEnumHelpers;
  std::map<std::string, TObserver> o;

  // ---- flag bits ----
  o["BufferUsage"] = [](uint64_t v) {
    // Tries to make a 16-byte buffer with these usages and returns the usage names listed in the
    // resulting error.
    auto usageSet = [](uint64_t usage) {
      return FlagSet(E::Error([&] {
                       WGPUBufferDescriptor desc = {};
                       desc.usage = usage;
                       desc.size = 16;
                       wgpuBufferRelease(wgpuDeviceCreateBuffer(E::Device(), &desc));
                     }),
                     R"(usages \(BufferUsage::\(?([[:alnum:]_|]+)\)?\))");
    };
    // Read and write mapping together are always refused, and the message lists every usage.
    std::set<std::string> names = usageSet(v | WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite);
    // Taking away the names that the two mapping bits give alone leaves the name of v. For
    // Uniform, {MapRead, MapWrite, Uniform} shrinks to {Uniform}.
    for (const std::string& mapped : usageSet(WGPUBufferUsage_MapRead | WGPUBufferUsage_MapWrite)) {
      names.erase(mapped);
    }
    // Fails when v is itself a mapping bit, as its name has just been erased.
    if (names.size() == 1) {
      return *names.begin();
    }
    // Second try, for the mapping bits: neither may be combined with Uniform, so the error lists
    // both. For MapRead, {MapRead, Uniform} without Uniform leaves MapRead.
    names = usageSet(v | WGPUBufferUsage_Uniform);
    names.erase("Uniform");
    return names.size() == 1 ? *names.begin() : std::string();
  };

  o["TextureUsage"] = [](uint64_t v) {
    const std::string error = E::Error([&] {
      wgpuTextureRelease(E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                    WGPUTextureFormat_BGRA8UnormSrgb, v, 4));
    });
    // A multisampled texture must be a render attachment; any other single usage is named.
    return error.empty() ? std::string("RenderAttachment")
                         : Slot(error, R"(usage \(TextureUsage::(\w+)\))");
  };

  // Vertex is added to v so that stages which do allow a writable storage texture are refused and
  // printed too. Fragment gives {Vertex, Fragment} and, with Vertex erased, Fragment; Vertex
  // itself gives a set of one, which is returned before the erase.
  o["ShaderStage"] = [](uint64_t v) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.visibility = v | WGPUShaderStage_Vertex;
    entry.storageTexture.access = WGPUStorageTextureAccess_WriteOnly;
    entry.storageTexture.format = WGPUTextureFormat_RGBA8Unorm;
    entry.storageTexture.viewDimension = WGPUTextureViewDimension_2D;
    // Writable storage textures are refused in the vertex stage; Dawn prints the whole set.
    std::set<std::string> names =
        FlagSet(E::EntryError(entry), R"(visibility \(ShaderStage::\(?([[:alnum:]_|]+)\)?\))");
    if (names.size() == 1) {
      return *names.begin();
    }
    names.erase("Vertex");
    return names.size() == 1 ? *names.begin() : std::string();
  };

  // Maps one readable and one writable buffer with the same mode. A valid mode suits just one of
  // them, and the buffer that raises no error tells which.
  o["MapMode"] = [](uint64_t v) {
    auto mapError = [v](WGPUBufferUsage usage) {
      return E::Error([&] {
        WGPUBufferDescriptor desc = {};
        desc.usage = usage;
        desc.size = 16;
        WGPUBuffer buffer = wgpuDeviceCreateBuffer(E::Device(), &desc);
        WGPUBufferMapCallbackInfo callback = {};
        callback.mode = WGPUCallbackMode_AllowProcessEvents;
        // The buffer is released with the map possibly still pending. The callback touches
        // nothing, so it does no harm whenever it comes.
        callback.callback = [](WGPUMapAsyncStatus, WGPUStringView, void*, void*) {};
        wgpuBufferMapAsync(buffer, v, 0, 16, callback);
        wgpuBufferRelease(buffer);
      });
    };
    const std::string onRead = mapError(WGPUBufferUsage_MapRead);
    const std::string onWrite = mapError(WGPUBufferUsage_MapWrite);
    // True when exactly one of the two failed. If both agree, the name can only come from the
    // error text.
    if (onRead.empty() != onWrite.empty()) {
      return std::string(onRead.empty() ? "Read" : "Write");
    }
    return Slot(onRead, R"(Map mode \(MapMode::(\w+)\))");
  };

  // Draws white over a target cleared to zero, so a channel reads 255 only where the mask let it
  // through. The triangle covers the whole target, so the first pixel is enough.
  o["ColorWriteMask"] = [](uint64_t v) {
    const std::vector<uint8_t> pixels = E::Draw(
        [&](E::TPipelineParts& p) { p.target.writeMask = v; }, kFullTriangle, 3, kWhite,
        {0, 0, 0, 0});
    if (pixels.size() < 4) {
      return std::string();
    }
    const char* const channels[4] = {"Red", "Green", "Blue", "Alpha"};
    std::string name;
    for (int c = 0; c < 4; ++c) {
      if (pixels[c] == 255) {
        // A mask with several bits gives the names joined in channel order, for example
        // "Red|Green".
        name += name.empty() ? channels[c] : std::string("|") + channels[c];
      }
    }
    return name;
  };

  o["BlendOperation"] = [](uint64_t v) {
    const auto operation = static_cast<WGPUBlendOperation>(v);
    const std::string error = E::PipelineError([&](E::TPipelineParts& p) {
      p.target.blend = &p.blend;
      // Min and Max demand the factor One on both sides, so the factor Zero makes Dawn refuse them
      // and name the operation. The other operations accept these factors and go on to the drawing
      // below.
      p.blend.color = {operation, WGPUBlendFactor_Zero, WGPUBlendFactor_One};
    });
    std::string name = Slot(error, R"(blend operation is BlendOperation::(\w+))");
    if (!name.empty()) {
      return name;
    }
    // Source 0.75 over destination 0.5 with both factors One.
    WGPUBlendState blend = {};
    blend.color = {operation, WGPUBlendFactor_One, WGPUBlendFactor_One};
    // Alpha keeps a fixed operation, so the value under test affects colour alone.
    blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
    const std::vector<uint8_t> pixels =
        E::Draw([&](E::TPipelineParts& p) { p.target.blend = &blend; }, kFullTriangle, 3,
                "return vec4f(0.75, 0.75, 0.75, 1.0);", {0.5, 0.5, 0.5, 1.0});
    if (pixels.empty()) {
      return std::string();
    }
    const int red = pixels[0];
    // Add gives 1.25, clamped to 1 and read as 255; Subtract gives 0.25, read as about 64;
    // ReverseSubtract gives -0.25, clamped to 0. The margins of 2 allow for rounding, and any
    // other result gives no name.
    return red >= 253 ? std::string("Add")
                      : std::abs(red - 64) <= 2 ? std::string("Subtract")
                                                 : red <= 2 ? std::string("ReverseSubtract")
                                                            : std::string();
  };

  // A counter-clockwise and a clockwise full-target triangle, drawn with the given state.
  auto windingCoverage = [](WGPUCullMode cull, WGPUFrontFace front) {
    auto draw = [&](const char* positions) {
      return E::Covered(E::Draw(
          [&](E::TPipelineParts& p) {
            p.desc.primitive.cullMode = cull;
            p.desc.primitive.frontFace = front;
          },
          positions, 3, kWhite, {0, 0, 0, 0}));
    };
    // 16 is every pixel of the 4x4 target, so a triangle counts as drawn only when it covers it
    // all. The pair holds the counter-clockwise result first.
    return std::make_pair(draw(kFullTriangle) == 16, draw(kFullTriangleCw) == 16);
  };
  // The helper is captured by copy because the observer is called after this function has returned
  // and its locals are gone.
  o["CullMode"] = [windingCoverage](uint64_t v) {
    const auto [ccw, cw] =
        windingCoverage(static_cast<WGPUCullMode>(v), WGPUFrontFace_Undefined);
    // The default front face is counter-clockwise.
    return ccw && cw ? std::string("None")
                     : !ccw && cw ? std::string("Front") : ccw && !cw ? std::string("Back")
                                                                      : std::string();
  };
  // Back faces are culled, so the triangle that survives is the one whose winding v declares to be
  // the front. If both or neither survive, there is no name.
  o["FrontFace"] = [windingCoverage](uint64_t v) {
    const auto [ccw, cw] = windingCoverage(WGPUCullMode_Back, static_cast<WGPUFrontFace>(v));
    return ccw && !cw ? std::string("CCW") : !ccw && cw ? std::string("CW") : std::string();
  };

  o["AddressMode"] = [](uint64_t v) {
    // A 2x1 texture, red then green, sampled (nearest) at u = 1.25 left and u = 1.75 right:
    // clamp gives green/green, repeat red/green, mirror green/red.
    static WGPUTexture texture = [] {
      // Made at the first call and used again by later ones, since the texels do not depend on v.
      WGPUTexture t = E::Texture(WGPUTextureDimension_2D, {2, 1, 1}, WGPUTextureFormat_RGBA8Unorm,
                                 WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
      const uint8_t texels[8] = {255, 0, 0, 255, 0, 255, 0, 255};
      WGPUTexelCopyTextureInfo destination = {};
      destination.texture = t;
      destination.aspect = WGPUTextureAspect_All;
      // Offset 0, 8 bytes per row (2 texels of 4 bytes), 1 row. The multiple of 256 needed for
      // buffer copies does not apply to wgpuQueueWriteTexture.
      WGPUTexelCopyBufferLayout layout = {0, 8, 1};
      WGPUExtent3D size = {2, 1, 1};
      wgpuQueueWriteTexture(E::Gpu().queue(), &destination, texels, sizeof(texels), &layout,
                            &size);
      return t;
    }();
    WGPUSamplerDescriptor samplerDesc = {};
    samplerDesc.addressModeU = static_cast<WGPUAddressMode>(v);
    samplerDesc.lodMaxClamp = 32.0f;
    // The descriptor starts zeroed, and an anisotropy below 1 is invalid. The filters stay
    // undefined, which means nearest, so no red and green are mixed.
    samplerDesc.maxAnisotropy = 1;
    WGPUSampler sampler = nullptr;
    if (!E::Error([&] { sampler = wgpuDeviceCreateSampler(E::Device(), &samplerDesc); }).empty()) {
      // A refused descriptor still gives a sampler handle, which has to be released.
      wgpuSamplerRelease(sampler);
      return std::string();
    }
    WGPUBindGroupLayoutEntry entries[2] = {};
    entries[0].binding = 0;
    entries[0].visibility = WGPUShaderStage_Fragment;
    entries[0].texture.sampleType = WGPUTextureSampleType_Float;
    entries[0].texture.viewDimension = WGPUTextureViewDimension_2D;
    entries[1].binding = 1;
    entries[1].visibility = WGPUShaderStage_Fragment;
    entries[1].sampler.type = WGPUSamplerBindingType_Filtering;
    WGPUBindGroupLayoutDescriptor layoutDesc = {};
    layoutDesc.entryCount = 2;
    layoutDesc.entries = entries;
    WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(E::Device(), &layoutDesc);
    WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
    WGPUBindGroupEntry bindings[2] = {};
    bindings[0].binding = 0;
    bindings[0].textureView = view;
    bindings[1].binding = 1;
    bindings[1].sampler = sampler;
    WGPUBindGroupDescriptor groupDesc = {};
    groupDesc.layout = layout;
    groupDesc.entryCount = 2;
    groupDesc.entries = bindings;
    WGPUBindGroup group = wgpuDeviceCreateBindGroup(E::Device(), &groupDesc);
    WGPUPipelineLayoutDescriptor pipelineLayoutDesc = {};
    pipelineLayoutDesc.bindGroupLayoutCount = 1;
    pipelineLayoutDesc.bindGroupLayouts = &layout;
    WGPUPipelineLayout pipelineLayout =
        wgpuDeviceCreatePipelineLayout(E::Device(), &pipelineLayoutDesc);
    // Both u lie past the edge at 1, where the modes differ. Clamping stops at the last texel,
    // green. Repeating keeps the fractions 0.25 and 0.75, red and green. Mirroring turns them into
    // 0.75 and 0.25, green and red.
    const std::vector<uint8_t> pixels = E::Draw(
        [&](E::TPipelineParts& p) { p.desc.layout = pipelineLayout; }, kFullTriangle, 3,
        "let u = select(1.75, 1.25, pos.x < 2.0);\n"
        "return textureSampleLevel(t, s, vec2f(u, 0.5), 0.0);",
        {0, 0, 0, 0}, group,
        "@group(0) @binding(0) var t: texture_2d<f32>;\n@group(0) @binding(1) var s: sampler;");
    wgpuPipelineLayoutRelease(pipelineLayout);
    wgpuBindGroupRelease(group);
    wgpuTextureViewRelease(view);
    wgpuBindGroupLayoutRelease(layout);
    wgpuSamplerRelease(sampler);
    // 16 bytes are the first row of four pixels, all that is read below.
    if (pixels.size() < 16) {
      return std::string();
    }
    const bool leftGreen = pixels[1] == 255;
    // The green byte of pixel 3, on the right half where u is 1.75; pixel 0 above lies on the left
    // half with 1.25.
    const bool rightGreen = pixels[3 * 4 + 1] == 255;
    return leftGreen && rightGreen ? std::string("ClampToEdge")
                                   : !leftGreen && rightGreen ? std::string("Repeat")
                                   : leftGreen && !rightGreen ? std::string("MirrorRepeat")
                                                              : std::string();
  };
  return o;
}

}  // namespace nimbus::webgpu::test
