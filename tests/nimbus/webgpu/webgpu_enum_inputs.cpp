// Observers of the enums Dawn validates on input.
#include "tests/nimbus/webgpu/webgpu_enums.h"

namespace nimbus::webgpu::test {

// Builds a table from enum name to a function that takes a raw value and returns the enumerator
// name Dawn uses for it. Each observer casts the value, puts it in a descriptor that Dawn should
// refuse because of it, and reads the name from the message. Where one value is the sole one
// accepted, or the message does not spell the name, the observer deduces it from the outcome
// instead. An empty string means the value could not be identified. Building the table does not
// touch the device; the textures held in statics are made when an observer first runs, so the GPU
// must be set up before then.
std::map<std::string, TObserver> InputObservers() {
  using E = TEnumHelpers;
  std::map<std::string, TObserver> o;

  // A view whose format differs from its texture's is refused with the view format named. Two base
  // textures are needed because a format equal to one base is accepted there: RGBA8Unorm passes on
  // `rgba` and is named by `r8`.
  o["TextureFormat"] = [](uint64_t v) {
    const auto format = static_cast<WGPUTextureFormat>(v);
    static WGPUTexture rgba = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                         WGPUTextureFormat_RGBA8Unorm,
                                         WGPUTextureUsage_TextureBinding);
    static WGPUTexture r8 = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                       WGPUTextureFormat_R8Unorm, WGPUTextureUsage_TextureBinding);
    for (WGPUTexture base : {rgba, r8}) {
      WGPUTextureViewDescriptor desc = E::ViewDesc();
      desc.format = format;
      std::string name =
          Slot(E::ViewError(base, desc), R"(texture view format \(TextureFormat::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
    }
    // For formats the view check does not name, the second attempt creates a texture in that
    // format and reads the differently worded creation error.
    return Slot(E::Error([&] {
                  wgpuTextureRelease(E::Texture(WGPUTextureDimension_2D, {4, 4, 1}, format,
                                                WGPUTextureUsage_TextureBinding));
                }),
                R"(texture format TextureFormat::(\w+))");
  };

  // Tries the dimension on a 2D and then a 3D texture. The value for a 2D view fits `flat`, is
  // refused by `deep` as "e2D", and comes back from Slot as "2D".
  o["TextureViewDimension"] = [](uint64_t v) {
    static WGPUTexture flat = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                         WGPUTextureFormat_RGBA8Unorm,
                                         WGPUTextureUsage_TextureBinding);
    static WGPUTexture deep = E::Texture(WGPUTextureDimension_3D, {4, 4, 4},
                                         WGPUTextureFormat_RGBA8Unorm,
                                         WGPUTextureUsage_TextureBinding);
    bool acceptedByAll = true;
    for (WGPUTexture base : {flat, deep}) {
      WGPUTextureViewDescriptor desc = E::ViewDesc();
      desc.dimension = static_cast<WGPUTextureViewDimension>(v);
      desc.arrayLayerCount = 1;  // so that cube views fail on their dimension, not their layers
      const std::string error = E::ViewError(base, desc);
      const std::string name = Slot(error, R"(dimension \(TextureViewDimension::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
      // An error that carries no name still counts as a refusal, so an unknown value ends as an
      // empty string and not as "Undefined".
      acceptedByAll = acceptedByAll && error.empty();
    }
    // Every defined dimension conflicts with a 2D or a 3D texture; only "inherit" fits both.
    return acceptedByAll ? std::string("Undefined") : std::string();
  };

  // Makes a texture of the dimension under test, then asks for a view that contradicts it, so that
  // the message names the texture's own dimension. The 4x1x1 size suits 1D, which allows no height
  // or depth beyond 1, as well as 2D and 3D.
  o["TextureDimension"] = [](uint64_t v) {
    const auto dimension = static_cast<WGPUTextureDimension>(v);
    WGPUTexture texture = E::Texture(dimension, {4, 1, 1}, WGPUTextureFormat_RGBA8Unorm,
                                     WGPUTextureUsage_TextureBinding);
    WGPUTextureViewDescriptor desc = E::ViewDesc();
    // The view must never match: a 1D texture gets a 2D view, and every other value gets a 1D
    // view.
    desc.dimension = dimension == WGPUTextureDimension_1D ? WGPUTextureViewDimension_2D
                                                          : WGPUTextureViewDimension_1D;
    std::string name =
        Slot(E::ViewError(texture, desc), R"(the dimension \(TextureDimension::(\w+)\) of)");
    wgpuTextureRelease(texture);
    return name;
  };

  // A colour texture has no depth or stencil aspect, so selecting one of those in a view is
  // refused by name. Selecting all aspects is valid there and needs the second attempt, a copy
  // from a combined depth-stencil texture, where a single aspect has to be chosen.
  o["TextureAspect"] = [](uint64_t v) {
    static WGPUTexture color = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                          WGPUTextureFormat_RGBA8Unorm,
                                          WGPUTextureUsage_TextureBinding);
    static WGPUTexture depthStencil = E::Texture(
        WGPUTextureDimension_2D, {4, 4, 1}, WGPUTextureFormat_Depth24PlusStencil8,
        WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding);
    WGPUTextureViewDescriptor desc = E::ViewDesc();
    desc.aspect = static_cast<WGPUTextureAspect>(v);
    std::string name = Slot(E::ViewError(color, desc), R"(selected aspect \(TextureAspect::(\w+)\))");
    if (!name.empty()) {
      return name;
    }
    return Slot(E::Error([&] {
                  WGPUBufferDescriptor bufferDesc = {};
                  bufferDesc.usage = WGPUBufferUsage_CopyDst;
                  // Four rows of 256 bytes need at most 1024, and 256 is the row alignment that
                  // buffer copies require. Neither the size nor the layout can then be what Dawn
                  // objects to.
                  bufferDesc.size = 4096;
                  WGPUBuffer buffer = wgpuDeviceCreateBuffer(E::Device(), &bufferDesc);
                  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(E::Device(), nullptr);
                  WGPUTexelCopyTextureInfo source = {};
                  source.texture = depthStencil;
                  source.aspect = static_cast<WGPUTextureAspect>(v);
                  WGPUTexelCopyBufferInfo destination = {};
                  destination.buffer = buffer;
                  destination.layout.bytesPerRow = 256;
                  destination.layout.rowsPerImage = 4;
                  WGPUExtent3D size = {4, 4, 1};
                  wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &size);
                  // Errors made while recording are held by the encoder and reported when it
                  // finishes, so this call has to be inside the capture even though nothing is
                  // submitted.
                  wgpuCommandBufferRelease(wgpuCommandEncoderFinish(encoder, nullptr));
                  wgpuCommandEncoderRelease(encoder);
                  wgpuBufferRelease(buffer);
                }),
                R"(aspect \(TextureAspect::(\w+)\) is selected)");
  };

  // Anisotropic sampling needs all three filters Linear; Dawn names the offending ones.
  auto samplerError = [](WGPUFilterMode filter, WGPUMipmapFilterMode mipmap) {
    return E::Error([&] {
      WGPUSamplerDescriptor desc = {};
      desc.magFilter = filter;
      desc.minFilter = filter;
      desc.mipmapFilter = mipmap;
      desc.lodMaxClamp = 32.0f;
      // Any value above 1 turns anisotropic filtering on and with it the rule about the filters.
      desc.maxAnisotropy = 2;
      wgpuSamplerRelease(wgpuDeviceCreateSampler(E::Device(), &desc));
    });
  };
  // The mipmap filter is held at Linear so that the filter under test is the one at fault.
  // Acceptance therefore means Linear, and in a refusal the min filter is read, which has the same
  // value as the mag filter.
  o["FilterMode"] = [samplerError](uint64_t v) {
    const std::string error = samplerError(static_cast<WGPUFilterMode>(v),
                                           WGPUMipmapFilterMode_Linear);
    return error.empty() ? std::string("Linear") : Slot(error, R"(minFilter \(FilterMode::(\w+)\))");
  };
  // The mirror case: min and mag stay Linear, and the mipmap filter alone can break the rule.
  o["MipmapFilterMode"] = [samplerError](uint64_t v) {
    const std::string error =
        samplerError(WGPUFilterMode_Linear, static_cast<WGPUMipmapFilterMode>(v));
    return error.empty() ? std::string("Linear")
                         : Slot(error, R"(mipmapFilter \(MipmapFilterMode::(\w+)\))");
  };

  // Two pipelines are needed. With a depth format, a missing comparison is named; with a
  // stencil-only format, a real depth comparison is. Less, for example, passes the first and is
  // named by the second.
  o["CompareFunction"] = [](uint64_t v) {
    const auto compare = static_cast<WGPUCompareFunction>(v);
    const std::string withDepth = E::PipelineError([&](E::TPipelineParts& p) {
      p.depth.depthCompare = compare;
    });
    std::string name = Slot(withDepth, R"(depthCompare is CompareFunction::(\w+))");
    if (!name.empty()) {
      return name;
    }
    const std::string stencilOnly = E::PipelineError([&](E::TPipelineParts& p) {
      p.depth.format = WGPUTextureFormat_Stencil8;
      // The default of True would itself be refused for a format without depth and could hide the
      // message about the comparison.
      p.depth.depthWriteEnabled = WGPUOptionalBool_False;
      p.depth.depthCompare = compare;
    });
    name = Slot(stencilOnly, R"(depthCompare \(CompareFunction::(\w+)\))");
    // Without a depth aspect only Always (or Undefined, named above) is accepted.
    return !name.empty() || !withDepth.empty() || !stencilOnly.empty() ? name
                                                                         : std::string("Always");
  };

  o["StencilOperation"] = [](uint64_t v) {
    const std::string error = E::PipelineError([&](E::TPipelineParts& p) {
      // Changing one operation on one face is enough; the pattern reads that same field back.
      p.depth.stencilFront.passOp = static_cast<WGPUStencilOperation>(v);
    });
    // Depth32Float has no stencil aspect: any operation other than Keep is refused.
    return error.empty() ? std::string("Keep")
                         : Slot(error, R"(passOp \(StencilOperation::(\w+)\))");
  };

  // Uses the same pair of pipelines as the comparison function, this time varying the depth write
  // flag.
  o["OptionalBool"] = [](uint64_t v) {
    const auto value = static_cast<WGPUOptionalBool>(v);
    const std::string withDepth = E::PipelineError([&](E::TPipelineParts& p) {
      p.depth.depthWriteEnabled = value;
    });
    // This message says "undefined" in plain words without an enumerator, so the name is supplied
    // here.
    if (withDepth.find("depthWriteEnabled is undefined") != std::string::npos) {
      return std::string("Undefined");
    }
    const std::string stencilOnly = E::PipelineError([&](E::TPipelineParts& p) {
      p.depth.format = WGPUTextureFormat_Stencil8;
      // Always is the comparison a stencil-only format accepts, which leaves the write flag as the
      // sole thing to refuse.
      p.depth.depthCompare = WGPUCompareFunction_Always;
      p.depth.depthWriteEnabled = value;
    });
    const std::string name = Slot(stencilOnly, R"(depthWriteEnabled \(OptionalBool::(\w+)\))");
    // A stencil-only format refuses depth writes that are True; False is accepted by both.
    return !name.empty() || !withDepth.empty() || !stencilOnly.empty() ? name
                                                                         : std::string("False");
  };

  o["BlendFactor"] = [](uint64_t v) {
    const auto factor = static_cast<WGPUBlendFactor>(v);
    // With Min/Max both factors must be One; Dawn names the source or destination one.
    const std::string asSource = E::PipelineError([&](E::TPipelineParts& p) {
      // PipelineError prepares the blend state but leaves it detached, so it has to be attached
      // for the factors to be checked.
      p.target.blend = &p.blend;
      p.blend.color = {WGPUBlendOperation_Min, factor, WGPUBlendFactor_One};
    });
    // Here both factors are One, which Min allows. Any other source factor breaks the rule.
    if (asSource.empty()) {
      return std::string("One");
    }
    // Matches both "factor (BlendFactor::X" and "factor is BlendFactor::X". The optional "is " is
    // the first group and the name the second, which is why Slot takes the last group that
    // matched.
    std::string name = Slot(asSource, R"(Source blend factor \(?(is )?BlendFactor::(\w+))");
    if (!name.empty()) {
      return name;
    }
    // If the first error did not name the source factor, the value is tried on the destination
    // side with the source held at One.
    return Slot(E::PipelineError([&](E::TPipelineParts& p) {
                  p.target.blend = &p.blend;
                  p.blend.color = {WGPUBlendOperation_Min, WGPUBlendFactor_One, factor};
                }),
                R"(Destination blend factor \(?(is )?BlendFactor::(\w+))");
  };

  // A format whose base type differs from the shader input's is refused by name. Float32x4 suits
  // the float shader and is named by the unsigned one; Uint32x4 is named at the first attempt.
  o["VertexFormat"] = [](uint64_t v) {
    for (bool unsignedInput : {false, true}) {
      std::string name = Slot(E::PipelineError(
                                  [&](E::TPipelineParts& p) {
                                    p.attribute.format = static_cast<WGPUVertexFormat>(v);
                                  },
                                  unsignedInput),
                              R"(for VertexFormat::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
    }
    return std::string();
  };

  // Pipeline creation does not reveal the step mode, so the pipeline is kept and used in a draw
  // that reads past its vertex buffer. The error from creation is ignored; a null pipeline is what
  // ends the observer early.
  o["VertexStepMode"] = [](uint64_t v) {
    WGPURenderPipeline pipeline = nullptr;
    E::PipelineError([&](E::TPipelineParts& p) {
      p.buffer.stepMode = static_cast<WGPUVertexStepMode>(v);
      // The pass below has no depth attachment, and a pipeline must agree with its pass on that.
      // With the default depth state left in, that mismatch would be reported in place of the
      // range.
      p.desc.depthStencil = nullptr;
    }, false, &pipeline);
    if (pipeline == nullptr) {
      return std::string();
    }
    WGPUBufferDescriptor bufferDesc = {};
    bufferDesc.usage = WGPUBufferUsage_Vertex;
    // One element at the default stride of 16 bytes. Eight of them would need 128.
    bufferDesc.size = 16;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(E::Device(), &bufferDesc);
    WGPUTexture target = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                    WGPUTextureFormat_RGBA8Unorm,
                                    WGPUTextureUsage_RenderAttachment);
    WGPUTextureView view = wgpuTextureCreateView(target, nullptr);
    // The buffer holds one element: drawing 8 vertices and 8 instances overruns exactly the range
    // the step mode indexes, and Dawn names it.
    const std::string error = E::Error([&] {
      WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(E::Device(), nullptr);
      WGPURenderPassColorAttachment color = {};
      color.view = view;
      color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
      color.loadOp = WGPULoadOp_Clear;
      color.storeOp = WGPUStoreOp_Store;
      WGPURenderPassDescriptor passDesc = {};
      passDesc.colorAttachmentCount = 1;
      passDesc.colorAttachments = &color;
      WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &passDesc);
      wgpuRenderPassEncoderSetPipeline(pass, pipeline);
      wgpuRenderPassEncoderSetVertexBuffer(pass, 0, buffer, 0, WGPU_WHOLE_SIZE);
      wgpuRenderPassEncoderDraw(pass, 8, 8, 0, 0);
      wgpuRenderPassEncoderEnd(pass);
      wgpuRenderPassEncoderRelease(pass);
      // Finishing the encoder is what reports the overrun. The commands are released without being
      // submitted, as validation is all that is wanted.
      wgpuCommandBufferRelease(wgpuCommandEncoderFinish(encoder, nullptr));
      wgpuCommandEncoderRelease(encoder);
    });
    wgpuTextureViewRelease(view);
    wgpuTextureRelease(target);
    wgpuBufferRelease(buffer);
    wgpuRenderPipelineRelease(pipeline);
    // The word captured from the message, "Vertex" or "Instance", is itself the enumerator's name.
    return Slot(error, R"((Vertex|Instance) range)");
  };

  // A strip index format is allowed on strip topologies alone, so setting one makes Dawn name each
  // list topology. The two strips pass and have to be told apart by drawing.
  o["PrimitiveTopology"] = [](uint64_t v) {
    const auto topology = static_cast<WGPUPrimitiveTopology>(v);
    const std::string error = E::PipelineError([&](E::TPipelineParts& p) {
      p.desc.primitive.topology = topology;
      p.desc.primitive.stripIndexFormat = WGPUIndexFormat_Uint16;
    });
    if (!error.empty()) {
      return Slot(error, R"(primitive topology \(PrimitiveTopology::(\w+)\))");
    }
    // A strip: four vertices of a quad fill the target as triangles, a few pixels as lines.
    const int covered = E::Covered(E::Draw(
        [&](E::TPipelineParts& p) { p.desc.primitive.topology = topology; }, kQuad, 4, kWhite,
        {0, 0, 0, 0}));
    return covered == 16 ? std::string("TriangleStrip")
                         : covered > 0 ? std::string("LineStrip") : std::string();
  };

  o["IndexFormat"] = [](uint64_t v) {
    const std::string error = E::PipelineError([&](E::TPipelineParts& p) {
      // The default triangle list would do as well; what matters is that the topology is not a
      // strip.
      p.desc.primitive.topology = WGPUPrimitiveTopology_PointList;
      p.desc.primitive.stripIndexFormat = static_cast<WGPUIndexFormat>(v);
    });
    // A list topology accepts no strip index format at all.
    return error.empty() ? std::string("Undefined")
                         : Slot(error, R"(StripIndexFormat \(IndexFormat::(\w+)\))");
  };

  // Opens and closes an empty pass over a read-only depth attachment and returns the complaint
  // about its operations. The texture is made once and shared by the load and store observers,
  // while the view is made anew on each call.
  auto depthReadOnlyPass = [](WGPULoadOp load, WGPUStoreOp store) {
    static WGPUTexture depth = E::Texture(WGPUTextureDimension_2D, {4, 4, 1},
                                          WGPUTextureFormat_Depth32Float,
                                          WGPUTextureUsage_RenderAttachment);
    return E::Error([&] {
      WGPUTextureView view = wgpuTextureCreateView(depth, nullptr);
      WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(E::Device(), nullptr);
      WGPURenderPassDepthStencilAttachment attachment = {};
      attachment.view = view;
      attachment.depthLoadOp = load;
      attachment.depthStoreOp = store;
      attachment.depthReadOnly = 1;
      WGPURenderPassDescriptor passDesc = {};
      passDesc.depthStencilAttachment = &attachment;
      WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &passDesc);
      wgpuRenderPassEncoderEnd(pass);
      wgpuRenderPassEncoderRelease(pass);
      wgpuCommandBufferRelease(wgpuCommandEncoderFinish(encoder, nullptr));
      wgpuCommandEncoderRelease(encoder);
      wgpuTextureViewRelease(view);
    });
  };
  // A read-only depth attachment must leave both operations unset; Dawn names the ones set.
  o["LoadOp"] = [depthReadOnlyPass](uint64_t v) {
    // The store operation stays unset, so the load operation is the one Dawn can object to. The
    // next observer swaps the roles.
    const std::string error =
        depthReadOnlyPass(static_cast<WGPULoadOp>(v), WGPUStoreOp_Undefined);
    return error.empty() ? std::string("Undefined")
                         : Slot(error, R"(depthLoadOp \(LoadOp::(\w+)\))");
  };
  o["StoreOp"] = [depthReadOnlyPass](uint64_t v) {
    const std::string error =
        depthReadOnlyPass(WGPULoadOp_Undefined, static_cast<WGPUStoreOp>(v));
    return error.empty() ? std::string("Undefined")
                         : Slot(error, R"(depthStoreOp \(StoreOp::(\w+)\))");
  };

  // Neither answer is read from an enumerator in the text: a missing feature points to Timestamp,
  // success to Occlusion, and any other error leaves the value unnamed.
  o["QueryType"] = [](uint64_t v) {
    const std::string error = E::Error([&] {
      WGPUQuerySetDescriptor desc = {};
      desc.type = static_cast<WGPUQueryType>(v);
      desc.count = 2;
      wgpuQuerySetRelease(wgpuDeviceCreateQuerySet(E::Device(), &desc));
    });
    // The device has no timestamp feature: only occlusion query sets are accepted.
    if (error.find("Timestamp query set created without the feature") != std::string::npos) {
      return std::string("Timestamp");
    }
    return error.empty() ? std::string("Occlusion") : std::string();
  };

  o["BufferBindingType"] = [](uint64_t v) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.buffer.type = static_cast<WGPUBufferBindingType>(v);
    // A binding type of zero leaves the entry without any kind of binding, and Dawn says it "had
    // none of" them. This has to be checked first, as such an entry can't give a usable layout for
    // the shader comparison.
    if (E::EntryError(entry).find("had none of") != std::string::npos) {
      return std::string("BindingNotUsed");
    }
    // Each type contradicts at least one of these shaders. Uniform agrees with the first and is
    // named by the second; read-only storage is already named by the first.
    for (const char* binding : {"var<uniform> x: vec4f;", "var<storage, read_write> x: vec4f;"}) {
      std::string name = Slot(E::LayoutError(binding, entry),
                              R"(type in the layout \(BufferBindingType::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
    }
    return std::string();
  };

  o["TextureSampleType"] = [](uint64_t v) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.texture.sampleType = static_cast<WGPUTextureSampleType>(v);
    // Matches the shaders' texture_2d, so the sample type is the only point of disagreement.
    entry.texture.viewDimension = WGPUTextureViewDimension_2D;
    if (E::EntryError(entry).find("had none of") != std::string::npos) {
      return std::string("BindingNotUsed");
    }
    // Float fits the f32 texture and is named by the u32 one; Uint is the other way round. Types
    // that fit neither are named at once.
    for (const char* binding : {"var x: texture_2d<f32>;", "var x: texture_2d<u32>;"}) {
      std::string name = Slot(E::LayoutError(binding, entry),
                              R"(layout's texture sample type \(TextureSampleType::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
    }
    return std::string();
  };

  o["StorageTextureAccess"] = [](uint64_t v) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.storageTexture.access = static_cast<WGPUStorageTextureAccess>(v);
    // R32Float can be both read and written as a storage texture, so the format does not stand in
    // the way of the access under test. It also matches the r32float in both shaders.
    entry.storageTexture.format = WGPUTextureFormat_R32Float;
    entry.storageTexture.viewDimension = WGPUTextureViewDimension_2D;
    // The format and dimension are set, yet the entry still counts as having no binding when the
    // access is zero.
    if (E::EntryError(entry).find("had none of") != std::string::npos) {
      return std::string("BindingNotUsed");
    }
    // Write-only access agrees with the first shader and is named by the second; read-only is
    // named by the first.
    for (const char* binding : {"var x: texture_storage_2d<r32float, write>;",
                                "var x: texture_storage_2d<r32float, read>;"}) {
      std::string name = Slot(E::LayoutError(binding, entry),
                              R"(layout's binding access \(StorageTextureAccess::(\w+)\))");
      if (!name.empty()) {
        return name;
      }
    }
    return std::string();
  };

  // Identifies the type by elimination: first an entry with no binding, then a comparison layout
  // set against a plain sampler, and last a real bind group to separate filtering from
  // non-filtering.
  o["SamplerBindingType"] = [](uint64_t v) {
    WGPUBindGroupLayoutEntry entry = {};
    entry.sampler.type = static_cast<WGPUSamplerBindingType>(v);
    if (E::EntryError(entry).find("had none of") != std::string::npos) {
      return std::string("BindingNotUsed");
    }
    // The message shows the comparison flag as a number and not as an enumerator, so the name is
    // supplied here.
    if (E::LayoutError("var x: sampler;", entry).find("(comparison: 1)") != std::string::npos) {
      return std::string("Comparison");
    }
    // A non-filtering layout refuses a linear sampler in a bind group.
    const std::string error = E::Error([&] {
      entry.binding = 0;
      entry.visibility = WGPUShaderStage_Fragment;
      WGPUBindGroupLayoutDescriptor layoutDesc = {};
      layoutDesc.entryCount = 1;
      layoutDesc.entries = &entry;
      WGPUBindGroupLayout layout = wgpuDeviceCreateBindGroupLayout(E::Device(), &layoutDesc);
      WGPUSamplerDescriptor samplerDesc = {};
      samplerDesc.magFilter = WGPUFilterMode_Linear;
      samplerDesc.lodMaxClamp = 32.0f;
      // Anisotropy must be at least 1, and a zeroed descriptor would be refused for that before
      // the bind group is reached.
      samplerDesc.maxAnisotropy = 1;
      WGPUSampler sampler = wgpuDeviceCreateSampler(E::Device(), &samplerDesc);
      WGPUBindGroupEntry bindEntry = {};
      bindEntry.sampler = sampler;
      WGPUBindGroupDescriptor groupDesc = {};
      groupDesc.layout = layout;
      groupDesc.entryCount = 1;
      groupDesc.entries = &bindEntry;
      wgpuBindGroupRelease(wgpuDeviceCreateBindGroup(E::Device(), &groupDesc));
      wgpuSamplerRelease(sampler);
      wgpuBindGroupLayoutRelease(layout);
    });
    // Only an error that mentions "non-filtering" counts as that type. Any other failure gives an
    // empty name, so an invalid value is not mistaken for a valid one.
    return error.empty() ? std::string("Filtering")
                         : error.find("non-filtering") != std::string::npos
                               ? std::string("NonFiltering")
                               : std::string();
  };

  // Chains a bare header with the given type tag to a buffer descriptor that is otherwise valid.
  // Dawn names a tag it does not expect there; a tag it accepts, or reports in other words, gives
  // an empty string.
  o["SType"] = [](uint64_t v) {
    return Slot(E::Error([&] {
                  // The null ends the chain at this struct. It lives on the stack, which is long
                  // enough because the buffer is created within the same lambda.
                  WGPUChainedStruct chained = {nullptr, static_cast<WGPUSType>(v)};
                  WGPUBufferDescriptor desc = {};
                  desc.nextInChain = &chained;
                  desc.usage = WGPUBufferUsage_Uniform;
                  desc.size = 16;
                  wgpuBufferRelease(wgpuDeviceCreateBuffer(E::Device(), &desc));
                }),
                R"(of type SType::(\w+) found)");
  };
  return o;
}

}  // namespace nimbus::webgpu::test
