// WebGPU C interface as implemented by the pinned Dawn build (libwebgpu_wrapper.so of bun-webgpu 0.1.7).
//
// Written against that one binary: struct layouts are checked against its DWARF, every function
// against its exports and every enumerator against what Dawn reports at run time
// (tests/nimbus/webgpu). Other Dawn versions number some enums differently, so this header must
// change together with the library.
//
// Loading: programs link the library directly (-l:libwebgpu_wrapper.so plus an rpath to its folder;
// it has no SONAME). The library exports its own abseil (plain `absl::`), SPIRV-Tools and some
// libstdc++ symbols; Debian's abseil lives in `absl::debian3::` and its C hooks carry other names,
// so both coexist in one process (checked by the abseil coexistence test). Linking directly keeps
// the standard wgpu* entry points callable by Dear ImGui's back end without a loader.
#ifndef KVR_WEBGPU_H_
#define KVR_WEBGPU_H_

#include <stddef.h>
#include <stdint.h>

#define WGPU_EXPORT __attribute__((visibility("default")))
#define WGPU_NULLABLE

// Means "not given" for arrayLayerCount in a texture view descriptor; the count then follows from
// the view dimension and the texture. A zeroed descriptor holds 0 layers instead, which is a
// different and invalid request, so the field has to be set.
#define WGPU_ARRAY_LAYER_COUNT_UNDEFINED (UINT32_MAX)
// Means "not given" for bytesPerRow and rowsPerImage. It is accepted when the value is not needed
// to find the data: a copy one block row high needs no row pitch, and a copy of one image needs no
// image height.
#define WGPU_COPY_STRIDE_UNDEFINED (UINT32_MAX)
// The value depthSlice must have when a colour attachment is not a 3D view. Zero is a real slice
// number, so a zeroed attachment over a 2D view fails validation.
#define WGPU_DEPTH_SLICE_UNDEFINED (UINT32_MAX)
// Means "no requirement" in a 32-bit member of the required limits. Fill the whole struct with the
// two limit sentinels before setting single members: a zeroed alignment limit, where smaller is
// stricter, asks for more than an adapter offers.
#define WGPU_LIMIT_U32_UNDEFINED (UINT32_MAX)
// The sentinel for the 64-bit limits (the two binding sizes and maxBufferSize). The 32-bit
// sentinel assigned there would widen to 4294967295 and count as a real request for that size.
#define WGPU_LIMIT_U64_UNDEFINED (UINT64_MAX)
// Means "the rest of the chain" for mipLevelCount in a view descriptor: with 10 levels and
// baseMipLevel 3 the view gets 7. It does not apply to the texture descriptor, which needs a real
// count.
#define WGPU_MIP_LEVEL_COUNT_UNDEFINED (UINT32_MAX)
// Leaves out one of the two timestamps of a pass. Zero would select query 0, so an unwanted begin
// or end index has to be set to this value.
#define WGPU_QUERY_SET_INDEX_UNDEFINED (UINT32_MAX)
// As a length it asks the receiver to measure the text up to its terminator. Together with a null
// data pointer it means "no string", which differs from the empty string of length 0.
#define WGPU_STRLEN (SIZE_MAX)
// Maps from the offset to the end of the buffer. It is SIZE_MAX because the mapping functions take
// size_t; WGPU_WHOLE_SIZE is its uint64_t counterpart, and the two are equal only where size_t has
// 64 bits.
#define WGPU_WHOLE_MAP_SIZE (SIZE_MAX)
// Covers the rest of a buffer from the given offset in bindings, clears and vertex or index buffer
// calls: offset 256 in a 1024-byte buffer gives 768 bytes.
#define WGPU_WHOLE_SIZE (UINT64_MAX)

#ifdef __cplusplus
extern "C" {
#endif

// Bit masks travel as 64-bit integers, while the enumerations here are 32 bits wide. Storing a
// mask in a struct member of another width would shift the members after it and break the binary
// layout.
typedef uint64_t WGPUFlags;
// Four bytes wide, zero for false. A C++ bool must not replace it in a struct or signature, since
// the library reads all 32 bits.
typedef uint32_t WGPUBool;

// Text passed in or out: `data` need not be null-terminated; `length` WGPU_STRLEN means it is.
typedef struct WGPUStringView {
    // Borrowed, not owned: text passed in has to stay alive for the call, and text received in a
    // callback should be copied if it is needed after the callback returns.
    char const* data;
    // A byte count without terminator. Print received text with an explicit length (such as the
    // precision of a %.*s format) instead of treating data as a C string.
    size_t length;
} WGPUStringView;

// Handles are pointers to incomplete structs, each with its own tag, so the compiler rejects a
// buffer passed as a texture. They are reference counted: a create call hands the caller one
// reference, AddRef adds one and Release gives one back.
typedef struct WGPUAdapterImpl* WGPUAdapter;
typedef struct WGPUBindGroupImpl* WGPUBindGroup;
typedef struct WGPUBindGroupLayoutImpl* WGPUBindGroupLayout;
// A buffer has two ends of life: wgpuBufferDestroy gives up its memory while handles stay valid,
// and wgpuBufferRelease drops one reference to the handle.
typedef struct WGPUBufferImpl* WGPUBuffer;
// The result of wgpuCommandEncoderFinish. It can be submitted once; the handle still needs its
// release afterwards.
typedef struct WGPUCommandBufferImpl* WGPUCommandBuffer;
// Records commands until wgpuCommandEncoderFinish; after that it accepts no more work and remains
// only to be released. While a pass is open on it, commands go to the pass encoder.
typedef struct WGPUCommandEncoderImpl* WGPUCommandEncoder;
typedef struct WGPUComputePassEncoderImpl* WGPUComputePassEncoder;
typedef struct WGPUComputePipelineImpl* WGPUComputePipeline;
// The object from which the resources are created. Objects of different devices cannot be mixed in
// one bind group, pass or submission.
typedef struct WGPUDeviceImpl* WGPUDevice;
typedef struct WGPUInstanceImpl* WGPUInstance;
typedef struct WGPUPipelineLayoutImpl* WGPUPipelineLayout;
typedef struct WGPUQuerySetImpl* WGPUQuerySet;
// A device has one queue here, fetched with wgpuDeviceGetQueue, and submissions and queue writes
// take effect in the order of the calls.
typedef struct WGPUQueueImpl* WGPUQueue;
typedef struct WGPURenderBundleImpl* WGPURenderBundle;
typedef struct WGPURenderBundleEncoderImpl* WGPURenderBundleEncoder;
typedef struct WGPURenderPassEncoderImpl* WGPURenderPassEncoder;
typedef struct WGPURenderPipelineImpl* WGPURenderPipeline;
typedef struct WGPUSamplerImpl* WGPUSampler;
// Needed while pipelines are being created from it; a finished pipeline does not depend on the
// caller's reference, so the module may be released then.
typedef struct WGPUShaderModuleImpl* WGPUShaderModule;
typedef struct WGPUSurfaceImpl* WGPUSurface;
typedef struct WGPUTextureImpl* WGPUTexture;
// Passes and bind groups refer to textures through views, which choose the mip levels, layers,
// aspect and format that are seen.
typedef struct WGPUTextureViewImpl* WGPUTextureView;

// ---- Enumerations ------------------------------------------------------------------------------

typedef enum WGPUAdapterType {
    WGPUAdapterType_DiscreteGPU = 0x00000001,
    WGPUAdapterType_IntegratedGPU = 0x00000002,
    WGPUAdapterType_CPU = 0x00000003,
    WGPUAdapterType_Unknown = 0x00000004,
    // Forces the enumeration to occupy 32 bits whatever enum size the compiler would choose for
    // the small values, so struct layouts match the library. The same member closes the other
    // enumerations for this reason; it is not a usable value.
    WGPUAdapterType_Force32 = 0x7FFFFFFF
} WGPUAdapterType;

typedef enum WGPUAddressMode {
    // Zero is "not set", so a zeroed sampler descriptor gets the default, which is clamping to the
    // edge.
    WGPUAddressMode_Undefined = 0x00000000,
    WGPUAddressMode_ClampToEdge = 0x00000001,
    WGPUAddressMode_Repeat = 0x00000002,
    WGPUAddressMode_MirrorRepeat = 0x00000003,
    WGPUAddressMode_Force32 = 0x7FFFFFFF
} WGPUAddressMode;

typedef enum WGPUBackendType {
    // As a request this puts no restriction on the backend. It differs from Null, which names a
    // backend that does no real GPU work.
    WGPUBackendType_Undefined = 0x00000000,
    WGPUBackendType_Null = 0x00000001,
    WGPUBackendType_WebGPU = 0x00000002,
    WGPUBackendType_D3D11 = 0x00000003,
    WGPUBackendType_D3D12 = 0x00000004,
    WGPUBackendType_Metal = 0x00000005,
    WGPUBackendType_Vulkan = 0x00000006,
    WGPUBackendType_OpenGL = 0x00000007,
    WGPUBackendType_OpenGLES = 0x00000008,
    WGPUBackendType_Force32 = 0x7FFFFFFF
} WGPUBackendType;

typedef enum WGPUBlendFactor {
    // Takes the default of the place where it stands: One for a source factor and Zero for a
    // destination factor, which together replace the old colour.
    WGPUBlendFactor_Undefined = 0x00000000,
    WGPUBlendFactor_Zero = 0x00000001,
    WGPUBlendFactor_One = 0x00000002,
    WGPUBlendFactor_Src = 0x00000003,
    WGPUBlendFactor_OneMinusSrc = 0x00000004,
    WGPUBlendFactor_SrcAlpha = 0x00000005,
    WGPUBlendFactor_OneMinusSrcAlpha = 0x00000006,
    WGPUBlendFactor_Dst = 0x00000007,
    WGPUBlendFactor_OneMinusDst = 0x00000008,
    WGPUBlendFactor_DstAlpha = 0x00000009,
    WGPUBlendFactor_OneMinusDstAlpha = 0x0000000A,
    // For colour the factor is the smaller of the source alpha and one minus the destination
    // alpha: with 0.75 and 0.5 it is 0.5. For the alpha channel the factor is 1.
    WGPUBlendFactor_SrcAlphaSaturated = 0x0000000B,
    // Reads the colour last given to wgpuRenderPassEncoderSetBlendConstant in the pass, so that
    // value can change between draws without a new pipeline.
    WGPUBlendFactor_Constant = 0x0000000C,
    WGPUBlendFactor_OneMinusConstant = 0x0000000D,
    // The four Src1 factors use a second colour output of the fragment shader and need the
    // DualSourceBlending feature on the device.
    WGPUBlendFactor_Src1 = 0x0000000E,
    WGPUBlendFactor_OneMinusSrc1 = 0x0000000F,
    WGPUBlendFactor_Src1Alpha = 0x00000010,
    WGPUBlendFactor_OneMinusSrc1Alpha = 0x00000011,
    WGPUBlendFactor_Force32 = 0x7FFFFFFF
} WGPUBlendFactor;

typedef enum WGPUBlendOperation {
    WGPUBlendOperation_Undefined = 0x00000000,
    WGPUBlendOperation_Add = 0x00000001,
    WGPUBlendOperation_Subtract = 0x00000002,
    // Destination term minus source term; Subtract is the other way round. With a source term of
    // 0.2 and a destination term of 0.7 this gives 0.5, where Subtract gives -0.5 before any
    // clamping by the format.
    WGPUBlendOperation_ReverseSubtract = 0x00000003,
    // Min and Max compare the unscaled colours, and validation requires both blend factors to be
    // One with them.
    WGPUBlendOperation_Min = 0x00000004,
    WGPUBlendOperation_Max = 0x00000005,
    WGPUBlendOperation_Force32 = 0x7FFFFFFF
} WGPUBlendOperation;

// Binding types: BindingNotUsed marks the unused members of a layout entry. The value 1 (the
// "use the default" value of other headers) is refused by this build and is not declared.
typedef enum WGPUBufferBindingType {
    // Zero on purpose for layout entries: a zeroed WGPUBindGroupLayoutEntry has its four binding
    // kinds marked unused, and the caller then fills in the one it wants.
    WGPUBufferBindingType_BindingNotUsed = 0x00000000,
    WGPUBufferBindingType_Uniform = 0x00000002,
    WGPUBufferBindingType_Storage = 0x00000003,
    WGPUBufferBindingType_ReadOnlyStorage = 0x00000004,
    WGPUBufferBindingType_Force32 = 0x7FFFFFFF
} WGPUBufferBindingType;

typedef enum WGPUBufferMapState {
    WGPUBufferMapState_Unmapped = 0x00000001,
    // The time between wgpuBufferMapAsync and its completion. The mapped range cannot be read yet
    // and the buffer cannot be used by a submission.
    WGPUBufferMapState_Pending = 0x00000002,
    WGPUBufferMapState_Mapped = 0x00000003,
    WGPUBufferMapState_Force32 = 0x7FFFFFFF
} WGPUBufferMapState;

typedef enum WGPUCallbackMode {
    // The callback runs inside a wgpuInstanceWaitAny call that names its future. Calling
    // wgpuInstanceProcessEvents does not deliver it, so the future must be kept. Modes start at 1,
    // which means a zeroed callback info has no valid mode.
    WGPUCallbackMode_WaitAnyOnly = 0x00000001,
    // The callback may run inside wgpuInstanceProcessEvents as well as wgpuInstanceWaitAny, so it
    // stays on threads that make those calls. Without such calls it may not arrive.
    WGPUCallbackMode_AllowProcessEvents = 0x00000002,
    // The callback may also run outside those two calls, possibly on another thread or within an
    // unrelated API call. Data behind the userdata pointers then needs its own synchronization,
    // and locks held around API calls can deadlock with it.
    WGPUCallbackMode_AllowSpontaneous = 0x00000003,
    WGPUCallbackMode_Force32 = 0x7FFFFFFF
} WGPUCallbackMode;

typedef enum WGPUCompareFunction {
    // In a sampler descriptor this makes an ordinary sampler; another value makes a comparison
    // sampler, which must be bound through a Comparison binding.
    WGPUCompareFunction_Undefined = 0x00000000,
    WGPUCompareFunction_Never = 0x00000001,
    // For depth the incoming fragment is on the left: with 0.4 stored, a fragment at 0.3 passes
    // and one at 0.4 does not. LessEqual would let both pass.
    WGPUCompareFunction_Less = 0x00000002,
    WGPUCompareFunction_Equal = 0x00000003,
    WGPUCompareFunction_LessEqual = 0x00000004,
    WGPUCompareFunction_Greater = 0x00000005,
    WGPUCompareFunction_NotEqual = 0x00000006,
    WGPUCompareFunction_GreaterEqual = 0x00000007,
    WGPUCompareFunction_Always = 0x00000008,
    WGPUCompareFunction_Force32 = 0x7FFFFFFF
} WGPUCompareFunction;

typedef enum WGPUCompilationInfoRequestStatus {
    WGPUCompilationInfoRequestStatus_Success = 0x00000001,
    // The callback still runs when its request is cancelled, for example because the instance goes
    // away. That makes it the place to free what the userdata pointers own, whatever the status.
    WGPUCompilationInfoRequestStatus_CallbackCancelled = 0x00000002,
    WGPUCompilationInfoRequestStatus_Force32 = 0x7FFFFFFF
} WGPUCompilationInfoRequestStatus;

typedef enum WGPUCompilationMessageType {
    WGPUCompilationMessageType_Error = 0x00000001,
    WGPUCompilationMessageType_Warning = 0x00000002,
    WGPUCompilationMessageType_Info = 0x00000003,
    WGPUCompilationMessageType_Force32 = 0x7FFFFFFF
} WGPUCompilationMessageType;

typedef enum WGPUCompositeAlphaMode {
    // Leaves the choice to the implementation. The other modes have to appear in the alphaModes
    // list of the surface capabilities before they are configured.
    WGPUCompositeAlphaMode_Auto = 0x00000000,
    WGPUCompositeAlphaMode_Opaque = 0x00000001,
    // Colour is expected to be already multiplied by alpha: half-transparent white is (0.5, 0.5,
    // 0.5, 0.5). In the Unpremultiplied mode the same colour is (1, 1, 1, 0.5).
    WGPUCompositeAlphaMode_Premultiplied = 0x00000002,
    WGPUCompositeAlphaMode_Unpremultiplied = 0x00000003,
    WGPUCompositeAlphaMode_Inherit = 0x00000004,
    WGPUCompositeAlphaMode_Force32 = 0x7FFFFFFF
} WGPUCompositeAlphaMode;

typedef enum WGPUCreatePipelineAsyncStatus {
    WGPUCreatePipelineAsyncStatus_Success = 0x00000001,
    WGPUCreatePipelineAsyncStatus_CallbackCancelled = 0x00000002,
    // The descriptor or shader was wrong, so trying again with the same input cannot help.
    // InternalError means that valid input failed in the implementation or driver.
    WGPUCreatePipelineAsyncStatus_ValidationError = 0x00000003,
    WGPUCreatePipelineAsyncStatus_InternalError = 0x00000004,
    WGPUCreatePipelineAsyncStatus_Force32 = 0x7FFFFFFF
} WGPUCreatePipelineAsyncStatus;

typedef enum WGPUCullMode {
    // Culls nothing, like None.
    WGPUCullMode_Undefined = 0x00000000,
    WGPUCullMode_None = 0x00000001,
    WGPUCullMode_Front = 0x00000002,
    WGPUCullMode_Back = 0x00000003,
    WGPUCullMode_Force32 = 0x7FFFFFFF
} WGPUCullMode;

typedef enum WGPUDeviceLostReason {
    WGPUDeviceLostReason_Unknown = 0x00000001,
    // Reported after a deliberate wgpuDeviceDestroy, so a device-lost handler should separate this
    // normal shutdown from a real loss.
    WGPUDeviceLostReason_Destroyed = 0x00000002,
    WGPUDeviceLostReason_CallbackCancelled = 0x00000003,
    // The device was lost before it could be used, so a handler must not count on a usable device
    // handle here.
    WGPUDeviceLostReason_FailedCreation = 0x00000004,
    WGPUDeviceLostReason_Force32 = 0x7FFFFFFF
} WGPUDeviceLostReason;

typedef enum WGPUErrorFilter {
    // Filters and WGPUErrorType are numbered differently: Validation is 1 here and 2 there,
    // because the type list starts with NoError. Casting one to the other turns a validation
    // filter into "no error".
    WGPUErrorFilter_Validation = 0x00000001,
    WGPUErrorFilter_OutOfMemory = 0x00000002,
    WGPUErrorFilter_Internal = 0x00000003,
    WGPUErrorFilter_Force32 = 0x7FFFFFFF
} WGPUErrorFilter;

typedef enum WGPUErrorType {
    // What a popped error scope reports when it caught nothing. It is 1, not 0, so the type has to
    // be compared by name.
    WGPUErrorType_NoError = 0x00000001,
    WGPUErrorType_Validation = 0x00000002,
    WGPUErrorType_OutOfMemory = 0x00000003,
    WGPUErrorType_Internal = 0x00000004,
    WGPUErrorType_Unknown = 0x00000005,
    WGPUErrorType_Force32 = 0x7FFFFFFF
} WGPUErrorType;

typedef enum WGPUFeatureLevel {
    WGPUFeatureLevel_Undefined = 0x00000000,
    // Asks for the reduced feature set that older graphics interfaces can support. A device of
    // this level may have lower limits, some of which are described by
    // WGPUCompatibilityModeLimits.
    WGPUFeatureLevel_Compatibility = 0x00000001,
    WGPUFeatureLevel_Core = 0x00000002,
    WGPUFeatureLevel_Force32 = 0x7FFFFFFF
} WGPUFeatureLevel;

// This build still numbers features in the older order (CoreFeaturesAndLimits last); headers of
// later Dawn versions renumber them, so always go by name.
typedef enum WGPUFeatureName {
    WGPUFeatureName_DepthClipControl = 0x00000001,
    // Optional features must be listed in the device descriptor; support in the adapter alone does
    // not enable them. This one unlocks the texture format of the same name.
    WGPUFeatureName_Depth32FloatStencil8 = 0x00000002,
    WGPUFeatureName_TimestampQuery = 0x00000003,
    // Unlocks the BC formats below. ETC2 (with EAC) and ASTC have their own features, and GPUs
    // commonly support one family and not another, so query before choosing a compressed format.
    WGPUFeatureName_TextureCompressionBC = 0x00000004,
    WGPUFeatureName_TextureCompressionBCSliced3D = 0x00000005,
    WGPUFeatureName_TextureCompressionETC2 = 0x00000006,
    WGPUFeatureName_TextureCompressionASTC = 0x00000007,
    WGPUFeatureName_TextureCompressionASTCSliced3D = 0x00000008,
    WGPUFeatureName_ShaderF16 = 0x0000000A,
    WGPUFeatureName_RG11B10UfloatRenderable = 0x0000000B,
    WGPUFeatureName_BGRA8UnormStorage = 0x0000000C,
    // Without it the 32-bit float formats can be read but not sampled with linear filtering; they
    // then need the UnfilterableFloat sample type.
    WGPUFeatureName_Float32Filterable = 0x0000000D,
    WGPUFeatureName_Float32Blendable = 0x0000000E,
    WGPUFeatureName_ClipDistances = 0x0000000F,
    WGPUFeatureName_DualSourceBlending = 0x00000010,
    WGPUFeatureName_Subgroups = 0x00000011,
    // Tells a full device from a Compatibility one: the latter lacks this feature.
    WGPUFeatureName_CoreFeaturesAndLimits = 0x00000012,
    // A Dawn feature, numbered in the 0x0005xxxx range like the Dawn struct types below. It makes
    // the device lock internally so that several threads can call into it.
    WGPUFeatureName_ImplicitDeviceSynchronization = 0x00050004,
    WGPUFeatureName_Force32 = 0x7FFFFFFF
} WGPUFeatureName;

typedef enum WGPUFilterMode {
    WGPUFilterMode_Undefined = 0x00000000,
    WGPUFilterMode_Nearest = 0x00000001,
    WGPUFilterMode_Linear = 0x00000002,
    WGPUFilterMode_Force32 = 0x7FFFFFFF
} WGPUFilterMode;

typedef enum WGPUFrontFace {
    // Counter-clockwise is the default.
    WGPUFrontFace_Undefined = 0x00000000,
    WGPUFrontFace_CCW = 0x00000001,
    WGPUFrontFace_CW = 0x00000002,
    WGPUFrontFace_Force32 = 0x7FFFFFFF
} WGPUFrontFace;

typedef enum WGPUIndexFormat {
    // Required as stripIndexFormat for list topologies. An indexed strip draw needs the real
    // format there, since the pipeline must know which index value restarts the strip.
    WGPUIndexFormat_Undefined = 0x00000000,
    WGPUIndexFormat_Uint16 = 0x00000001,
    WGPUIndexFormat_Uint32 = 0x00000002,
    WGPUIndexFormat_Force32 = 0x7FFFFFFF
} WGPUIndexFormat;

typedef enum WGPULoadOp {
    // Not a default for an attachment in use: a colour attachment needs Load or Clear. It is right
    // for a depth or stencil aspect that the format lacks or that is marked read-only.
    WGPULoadOp_Undefined = 0x00000000,
    WGPULoadOp_Load = 0x00000001,
    // Starts the pass from the clear value without reading the old contents, which on tile-based
    // GPUs also saves fetching them from memory.
    WGPULoadOp_Clear = 0x00000002,
    WGPULoadOp_Force32 = 0x7FFFFFFF
} WGPULoadOp;

typedef enum WGPULoggingType {
    WGPULoggingType_Verbose = 0x00000001,
    WGPULoggingType_Info = 0x00000002,
    WGPULoggingType_Warning = 0x00000003,
    WGPULoggingType_Error = 0x00000004,
    WGPULoggingType_Force32 = 0x7FFFFFFF
} WGPULoggingType;

typedef enum WGPUMapAsyncStatus {
    WGPUMapAsyncStatus_Success = 0x00000001,
    WGPUMapAsyncStatus_CallbackCancelled = 0x00000002,
    WGPUMapAsyncStatus_Error = 0x00000003,
    // The mapping was given up before it finished, for example because the buffer was unmapped or
    // destroyed meanwhile. This is an expected result during teardown.
    WGPUMapAsyncStatus_Aborted = 0x00000004,
    WGPUMapAsyncStatus_Force32 = 0x7FFFFFFF
} WGPUMapAsyncStatus;

typedef enum WGPUMipmapFilterMode {
    WGPUMipmapFilterMode_Undefined = 0x00000000,
    WGPUMipmapFilterMode_Nearest = 0x00000001,
    WGPUMipmapFilterMode_Linear = 0x00000002,
    WGPUMipmapFilterMode_Force32 = 0x7FFFFFFF
} WGPUMipmapFilterMode;

typedef enum WGPUOptionalBool {
    // Here zero means an explicit false and "not set" is 2, unlike the other enumerations with an
    // Undefined member. A zeroed depthWriteEnabled therefore says "do not write depth".
    WGPUOptionalBool_False = 0x00000000,
    WGPUOptionalBool_True = 0x00000001,
    WGPUOptionalBool_Undefined = 0x00000002,
    WGPUOptionalBool_Force32 = 0x7FFFFFFF
} WGPUOptionalBool;

typedef enum WGPUPopErrorScopeStatus {
    WGPUPopErrorScopeStatus_Success = 0x00000001,
    WGPUPopErrorScopeStatus_CallbackCancelled = 0x00000002,
    // The pop itself failed, for instance with no scope on the stack. An error caught by the scope
    // is reported with Success and its error type.
    WGPUPopErrorScopeStatus_Error = 0x00000003,
    WGPUPopErrorScopeStatus_Force32 = 0x7FFFFFFF
} WGPUPopErrorScopeStatus;

typedef enum WGPUPowerPreference {
    WGPUPowerPreference_Undefined = 0x00000000,
    WGPUPowerPreference_LowPower = 0x00000001,
    WGPUPowerPreference_HighPerformance = 0x00000002,
    WGPUPowerPreference_Force32 = 0x7FFFFFFF
} WGPUPowerPreference;

typedef enum WGPUPresentMode {
    // Falls back to Fifo, the mode that a surface has to support.
    WGPUPresentMode_Undefined = 0x00000000,
    WGPUPresentMode_Fifo = 0x00000001,
    // Like Fifo, but a frame that misses its refresh is shown at once, which can tear; Fifo would
    // hold it for the next refresh.
    WGPUPresentMode_FifoRelaxed = 0x00000002,
    WGPUPresentMode_Immediate = 0x00000003,
    // A newer frame replaces the one waiting for the refresh, so there is no tearing and the
    // producer is not held to the display rate, at the cost of frames that are never shown.
    WGPUPresentMode_Mailbox = 0x00000004,
    WGPUPresentMode_Force32 = 0x7FFFFFFF
} WGPUPresentMode;

typedef enum WGPUPrimitiveTopology {
    WGPUPrimitiveTopology_Undefined = 0x00000000,
    WGPUPrimitiveTopology_PointList = 0x00000001,
    WGPUPrimitiveTopology_LineList = 0x00000002,
    WGPUPrimitiveTopology_LineStrip = 0x00000003,
    WGPUPrimitiveTopology_TriangleList = 0x00000004,
    WGPUPrimitiveTopology_TriangleStrip = 0x00000005,
    WGPUPrimitiveTopology_Force32 = 0x7FFFFFFF
} WGPUPrimitiveTopology;

typedef enum WGPUQueryType {
    WGPUQueryType_Occlusion = 0x00000001,
    // Needs the TimestampQuery feature. The results are in nanoseconds and useful as differences
    // between two queries.
    WGPUQueryType_Timestamp = 0x00000002,
    WGPUQueryType_Force32 = 0x7FFFFFFF
} WGPUQueryType;

typedef enum WGPUQueueWorkDoneStatus {
    WGPUQueueWorkDoneStatus_Success = 0x00000001,
    WGPUQueueWorkDoneStatus_CallbackCancelled = 0x00000002,
    WGPUQueueWorkDoneStatus_Error = 0x00000003,
    WGPUQueueWorkDoneStatus_Force32 = 0x7FFFFFFF
} WGPUQueueWorkDoneStatus;

typedef enum WGPURequestAdapterStatus {
    WGPURequestAdapterStatus_Success = 0x00000001,
    WGPURequestAdapterStatus_CallbackCancelled = 0x00000002,
    // No adapter matches the options. Relaxing them, such as the backend or the surface, may give
    // another result; Error reports a failed request instead.
    WGPURequestAdapterStatus_Unavailable = 0x00000003,
    WGPURequestAdapterStatus_Error = 0x00000004,
    WGPURequestAdapterStatus_Force32 = 0x7FFFFFFF
} WGPURequestAdapterStatus;

typedef enum WGPURequestDeviceStatus {
    WGPURequestDeviceStatus_Success = 0x00000001,
    WGPURequestDeviceStatus_CallbackCancelled = 0x00000002,
    WGPURequestDeviceStatus_Error = 0x00000003,
    WGPURequestDeviceStatus_Force32 = 0x7FFFFFFF
} WGPURequestDeviceStatus;

typedef enum WGPUSamplerBindingType {
    WGPUSamplerBindingType_BindingNotUsed = 0x00000000,
    // A Filtering binding cannot be paired in a shader call with a texture declared
    // UnfilterableFloat; NonFiltering is the choice for such textures and takes samplers whose
    // filters are Nearest.
    WGPUSamplerBindingType_Filtering = 0x00000002,
    WGPUSamplerBindingType_NonFiltering = 0x00000003,
    WGPUSamplerBindingType_Comparison = 0x00000004,
    WGPUSamplerBindingType_Force32 = 0x7FFFFFFF
} WGPUSamplerBindingType;

typedef enum WGPUStatus {
    // Success is 1 and Error is 2, so both count as true in a condition. Compare with this name
    // instead of testing the value.
    WGPUStatus_Success = 0x00000001,
    WGPUStatus_Error = 0x00000002,
    WGPUStatus_Force32 = 0x7FFFFFFF
} WGPUStatus;

typedef enum WGPUStencilOperation {
    WGPUStencilOperation_Undefined = 0x00000000,
    WGPUStencilOperation_Keep = 0x00000001,
    WGPUStencilOperation_Zero = 0x00000002,
    WGPUStencilOperation_Replace = 0x00000003,
    WGPUStencilOperation_Invert = 0x00000004,
    // Stops at the largest stencil value: 255 stays 255 in 8 bits. IncrementWrap turns 255 into 0,
    // and the decrement pair differs in the same way at 0.
    WGPUStencilOperation_IncrementClamp = 0x00000005,
    WGPUStencilOperation_DecrementClamp = 0x00000006,
    WGPUStencilOperation_IncrementWrap = 0x00000007,
    WGPUStencilOperation_DecrementWrap = 0x00000008,
    WGPUStencilOperation_Force32 = 0x7FFFFFFF
} WGPUStencilOperation;

typedef enum WGPUStorageTextureAccess {
    WGPUStorageTextureAccess_BindingNotUsed = 0x00000000,
    WGPUStorageTextureAccess_WriteOnly = 0x00000002,
    WGPUStorageTextureAccess_ReadOnly = 0x00000003,
    WGPUStorageTextureAccess_ReadWrite = 0x00000004,
    WGPUStorageTextureAccess_Force32 = 0x7FFFFFFF
} WGPUStorageTextureAccess;

typedef enum WGPUStoreOp {
    WGPUStoreOp_Undefined = 0x00000000,
    // Keeps the result of the pass. Discard lets the contents be dropped at its end, which suits a
    // depth buffer or multisampled colour that is not read later.
    WGPUStoreOp_Store = 0x00000001,
    WGPUStoreOp_Discard = 0x00000002,
    WGPUStoreOp_Force32 = 0x7FFFFFFF
} WGPUStoreOp;

typedef enum WGPUSType {
    // Tells the library which struct a chain link really is. A wrong value makes it read the
    // memory behind the link with the wrong layout, and no compiler check catches that.
    WGPUSType_ShaderSourceSPIRV = 0x00000001,
    WGPUSType_ShaderSourceWGSL = 0x00000002,
    WGPUSType_RenderPassMaxDrawCount = 0x00000003,
    WGPUSType_SurfaceSourceMetalLayer = 0x00000004,
    WGPUSType_SurfaceSourceWindowsHWND = 0x00000005,
    WGPUSType_SurfaceSourceXlibWindow = 0x00000006,
    WGPUSType_SurfaceSourceWaylandSurface = 0x00000007,
    WGPUSType_SurfaceSourceAndroidNativeWindow = 0x00000008,
    WGPUSType_SurfaceSourceXCBWindow = 0x00000009,
    WGPUSType_CompatibilityModeLimits = 0x00020000,
    WGPUSType_DawnCacheDeviceDescriptor = 0x00050007,
    WGPUSType_DawnTogglesDescriptor = 0x0005000A,
    WGPUSType_Force32 = 0x7FFFFFFF
} WGPUSType;

typedef enum WGPUSurfaceGetCurrentTextureStatus {
    WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal = 0x00000001,
    // The texture can be used for this frame, but the surface no longer matches the window
    // exactly. Present it and configure the surface again afterwards.
    WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal = 0x00000002,
    // No texture this time; skipping the frame and asking again later is enough.
    WGPUSurfaceGetCurrentTextureStatus_Timeout = 0x00000003,
    // No texture either, but waiting does not help: the surface has changed, commonly by a resize,
    // and must be configured again first.
    WGPUSurfaceGetCurrentTextureStatus_Outdated = 0x00000004,
    // The surface itself is gone and configuring it again is not enough; it has to be created anew
    // from the window.
    WGPUSurfaceGetCurrentTextureStatus_Lost = 0x00000005,
    WGPUSurfaceGetCurrentTextureStatus_Error = 0x00000006,
    WGPUSurfaceGetCurrentTextureStatus_Force32 = 0x7FFFFFFF
} WGPUSurfaceGetCurrentTextureStatus;

typedef enum WGPUTextureAspect {
    WGPUTextureAspect_Undefined = 0x00000000,
    // A copy between a buffer and a combined depth-stencil texture cannot use All; it moves one
    // aspect at a time, chosen with StencilOnly or DepthOnly.
    WGPUTextureAspect_All = 0x00000001,
    WGPUTextureAspect_StencilOnly = 0x00000002,
    WGPUTextureAspect_DepthOnly = 0x00000003,
    WGPUTextureAspect_Force32 = 0x7FFFFFFF
} WGPUTextureAspect;

typedef enum WGPUTextureDimension {
    WGPUTextureDimension_Undefined = 0x00000000,
    WGPUTextureDimension_1D = 0x00000001,
    WGPUTextureDimension_2D = 0x00000002,
    WGPUTextureDimension_3D = 0x00000003,
    WGPUTextureDimension_Force32 = 0x7FFFFFFF
} WGPUTextureDimension;

typedef enum WGPUTextureFormat {
    WGPUTextureFormat_Undefined = 0x00000000,
    WGPUTextureFormat_R8Unorm = 0x00000001,
    WGPUTextureFormat_R8Snorm = 0x00000002,
    WGPUTextureFormat_R8Uint = 0x00000003,
    WGPUTextureFormat_R8Sint = 0x00000004,
    WGPUTextureFormat_R16Uint = 0x00000005,
    WGPUTextureFormat_R16Sint = 0x00000006,
    WGPUTextureFormat_R16Float = 0x00000007,
    WGPUTextureFormat_RG8Unorm = 0x00000008,
    WGPUTextureFormat_RG8Snorm = 0x00000009,
    WGPUTextureFormat_RG8Uint = 0x0000000A,
    WGPUTextureFormat_RG8Sint = 0x0000000B,
    WGPUTextureFormat_R32Float = 0x0000000C,
    WGPUTextureFormat_R32Uint = 0x0000000D,
    WGPUTextureFormat_R32Sint = 0x0000000E,
    WGPUTextureFormat_RG16Uint = 0x0000000F,
    WGPUTextureFormat_RG16Sint = 0x00000010,
    WGPUTextureFormat_RG16Float = 0x00000011,
    WGPUTextureFormat_RGBA8Unorm = 0x00000012,
    // The sRGB variants store the same bytes but convert: sampling yields linear values and
    // rendering encodes them again. Viewing one texture both ways requires naming the other format
    // in viewFormats at creation.
    WGPUTextureFormat_RGBA8UnormSrgb = 0x00000013,
    WGPUTextureFormat_RGBA8Snorm = 0x00000014,
    WGPUTextureFormat_RGBA8Uint = 0x00000015,
    WGPUTextureFormat_RGBA8Sint = 0x00000016,
    WGPUTextureFormat_BGRA8Unorm = 0x00000017,
    WGPUTextureFormat_BGRA8UnormSrgb = 0x00000018,
    WGPUTextureFormat_RGB10A2Uint = 0x00000019,
    WGPUTextureFormat_RGB10A2Unorm = 0x0000001A,
    WGPUTextureFormat_RG11B10Ufloat = 0x0000001B,
    // The three colours share one exponent and there is no alpha. It is meant for sampling and is
    // not a standard render target format.
    WGPUTextureFormat_RGB9E5Ufloat = 0x0000001C,
    WGPUTextureFormat_RG32Float = 0x0000001D,
    WGPUTextureFormat_RG32Uint = 0x0000001E,
    WGPUTextureFormat_RG32Sint = 0x0000001F,
    WGPUTextureFormat_RGBA16Uint = 0x00000020,
    WGPUTextureFormat_RGBA16Sint = 0x00000021,
    WGPUTextureFormat_RGBA16Float = 0x00000022,
    WGPUTextureFormat_RGBA32Float = 0x00000023,
    WGPUTextureFormat_RGBA32Uint = 0x00000024,
    WGPUTextureFormat_RGBA32Sint = 0x00000025,
    WGPUTextureFormat_Stencil8 = 0x00000026,
    WGPUTextureFormat_Depth16Unorm = 0x00000027,
    // The real storage is left to the implementation, with at least 24 bits of depth. As the byte
    // layout is unknown, its depth cannot be copied to or from a buffer; use Depth32Float or
    // Depth16Unorm when the values are read back.
    WGPUTextureFormat_Depth24Plus = 0x00000028,
    WGPUTextureFormat_Depth24PlusStencil8 = 0x00000029,
    WGPUTextureFormat_Depth32Float = 0x0000002A,
    WGPUTextureFormat_Depth32FloatStencil8 = 0x0000002B,
    // BC formats store 4 x 4 texel blocks, so pitches count blocks. BC1 takes 8 bytes per block: a
    // row of a 256 texel wide image is 64 blocks, 512 bytes. BC2, BC3, BC5, BC6H and BC7 take 16
    // bytes, BC4 takes 8.
    WGPUTextureFormat_BC1RGBAUnorm = 0x0000002C,
    WGPUTextureFormat_BC1RGBAUnormSrgb = 0x0000002D,
    WGPUTextureFormat_BC2RGBAUnorm = 0x0000002E,
    WGPUTextureFormat_BC2RGBAUnormSrgb = 0x0000002F,
    WGPUTextureFormat_BC3RGBAUnorm = 0x00000030,
    WGPUTextureFormat_BC3RGBAUnormSrgb = 0x00000031,
    WGPUTextureFormat_BC4RUnorm = 0x00000032,
    WGPUTextureFormat_BC4RSnorm = 0x00000033,
    WGPUTextureFormat_BC5RGUnorm = 0x00000034,
    WGPUTextureFormat_BC5RGSnorm = 0x00000035,
    WGPUTextureFormat_BC6HRGBUfloat = 0x00000036,
    WGPUTextureFormat_BC6HRGBFloat = 0x00000037,
    WGPUTextureFormat_BC7RGBAUnorm = 0x00000038,
    WGPUTextureFormat_BC7RGBAUnormSrgb = 0x00000039,
    // ETC2 and EAC blocks are also 4 x 4 texels. The RGB8, RGB8A1 and R11 kinds use 8 bytes per
    // block, the RGBA8 and RG11 kinds 16.
    WGPUTextureFormat_ETC2RGB8Unorm = 0x0000003A,
    WGPUTextureFormat_ETC2RGB8UnormSrgb = 0x0000003B,
    WGPUTextureFormat_ETC2RGB8A1Unorm = 0x0000003C,
    WGPUTextureFormat_ETC2RGB8A1UnormSrgb = 0x0000003D,
    WGPUTextureFormat_ETC2RGBA8Unorm = 0x0000003E,
    WGPUTextureFormat_ETC2RGBA8UnormSrgb = 0x0000003F,
    WGPUTextureFormat_EACR11Unorm = 0x00000040,
    WGPUTextureFormat_EACR11Snorm = 0x00000041,
    WGPUTextureFormat_EACRG11Unorm = 0x00000042,
    WGPUTextureFormat_EACRG11Snorm = 0x00000043,
    // An ASTC block takes 16 bytes whatever its footprint, so larger footprints mean stronger
    // compression. 4x4 spends 8 bits per texel, while 8x8 spends 128 / 64 = 2 bits.
    WGPUTextureFormat_ASTC4x4Unorm = 0x00000044,
    WGPUTextureFormat_ASTC4x4UnormSrgb = 0x00000045,
    WGPUTextureFormat_ASTC5x4Unorm = 0x00000046,
    WGPUTextureFormat_ASTC5x4UnormSrgb = 0x00000047,
    WGPUTextureFormat_ASTC5x5Unorm = 0x00000048,
    WGPUTextureFormat_ASTC5x5UnormSrgb = 0x00000049,
    WGPUTextureFormat_ASTC6x5Unorm = 0x0000004A,
    WGPUTextureFormat_ASTC6x5UnormSrgb = 0x0000004B,
    WGPUTextureFormat_ASTC6x6Unorm = 0x0000004C,
    WGPUTextureFormat_ASTC6x6UnormSrgb = 0x0000004D,
    WGPUTextureFormat_ASTC8x5Unorm = 0x0000004E,
    WGPUTextureFormat_ASTC8x5UnormSrgb = 0x0000004F,
    WGPUTextureFormat_ASTC8x6Unorm = 0x00000050,
    WGPUTextureFormat_ASTC8x6UnormSrgb = 0x00000051,
    WGPUTextureFormat_ASTC8x8Unorm = 0x00000052,
    WGPUTextureFormat_ASTC8x8UnormSrgb = 0x00000053,
    WGPUTextureFormat_ASTC10x5Unorm = 0x00000054,
    WGPUTextureFormat_ASTC10x5UnormSrgb = 0x00000055,
    WGPUTextureFormat_ASTC10x6Unorm = 0x00000056,
    WGPUTextureFormat_ASTC10x6UnormSrgb = 0x00000057,
    WGPUTextureFormat_ASTC10x8Unorm = 0x00000058,
    WGPUTextureFormat_ASTC10x8UnormSrgb = 0x00000059,
    WGPUTextureFormat_ASTC10x10Unorm = 0x0000005A,
    WGPUTextureFormat_ASTC10x10UnormSrgb = 0x0000005B,
    WGPUTextureFormat_ASTC12x10Unorm = 0x0000005C,
    WGPUTextureFormat_ASTC12x10UnormSrgb = 0x0000005D,
    WGPUTextureFormat_ASTC12x12Unorm = 0x0000005E,
    WGPUTextureFormat_ASTC12x12UnormSrgb = 0x0000005F,
    WGPUTextureFormat_Force32 = 0x7FFFFFFF
} WGPUTextureFormat;

typedef enum WGPUTextureSampleType {
    WGPUTextureSampleType_BindingNotUsed = 0x00000000,
    WGPUTextureSampleType_Float = 0x00000002,
    // For float textures that cannot be filtered, such as R32Float without Float32Filterable.
    // Declaring them Float makes the bind group fail validation.
    WGPUTextureSampleType_UnfilterableFloat = 0x00000003,
    WGPUTextureSampleType_Depth = 0x00000004,
    WGPUTextureSampleType_Sint = 0x00000005,
    WGPUTextureSampleType_Uint = 0x00000006,
    WGPUTextureSampleType_Force32 = 0x7FFFFFFF
} WGPUTextureSampleType;

typedef enum WGPUTextureViewDimension {
    WGPUTextureViewDimension_Undefined = 0x00000000,
    WGPUTextureViewDimension_1D = 0x00000001,
    WGPUTextureViewDimension_2D = 0x00000002,
    WGPUTextureViewDimension_2DArray = 0x00000003,
    // Six layers of a 2D texture seen as cube faces. CubeArray needs a multiple of six, for
    // example 12 layers for two cubes.
    WGPUTextureViewDimension_Cube = 0x00000004,
    WGPUTextureViewDimension_CubeArray = 0x00000005,
    WGPUTextureViewDimension_3D = 0x00000006,
    WGPUTextureViewDimension_Force32 = 0x7FFFFFFF
} WGPUTextureViewDimension;

typedef enum WGPUVertexFormat {
    // The suffix gives the component count; shaders see integers for Uint and Sint, and floats for
    // the normalized kinds. Numbering starts at 1, so a zeroed attribute has no valid format.
    WGPUVertexFormat_Uint8 = 0x00000001,
    WGPUVertexFormat_Uint8x2 = 0x00000002,
    WGPUVertexFormat_Uint8x4 = 0x00000003,
    WGPUVertexFormat_Sint8 = 0x00000004,
    WGPUVertexFormat_Sint8x2 = 0x00000005,
    WGPUVertexFormat_Sint8x4 = 0x00000006,
    WGPUVertexFormat_Unorm8 = 0x00000007,
    WGPUVertexFormat_Unorm8x2 = 0x00000008,
    // Maps 0..255 to 0.0..1.0, so 255 becomes exactly 1.0. The snorm kinds map to -1.0..1.0.
    WGPUVertexFormat_Unorm8x4 = 0x00000009,
    WGPUVertexFormat_Snorm8 = 0x0000000A,
    WGPUVertexFormat_Snorm8x2 = 0x0000000B,
    WGPUVertexFormat_Snorm8x4 = 0x0000000C,
    WGPUVertexFormat_Uint16 = 0x0000000D,
    WGPUVertexFormat_Uint16x2 = 0x0000000E,
    WGPUVertexFormat_Uint16x4 = 0x0000000F,
    WGPUVertexFormat_Sint16 = 0x00000010,
    WGPUVertexFormat_Sint16x2 = 0x00000011,
    WGPUVertexFormat_Sint16x4 = 0x00000012,
    WGPUVertexFormat_Unorm16 = 0x00000013,
    WGPUVertexFormat_Unorm16x2 = 0x00000014,
    WGPUVertexFormat_Unorm16x4 = 0x00000015,
    WGPUVertexFormat_Snorm16 = 0x00000016,
    WGPUVertexFormat_Snorm16x2 = 0x00000017,
    WGPUVertexFormat_Snorm16x4 = 0x00000018,
    WGPUVertexFormat_Float16 = 0x00000019,
    WGPUVertexFormat_Float16x2 = 0x0000001A,
    WGPUVertexFormat_Float16x4 = 0x0000001B,
    WGPUVertexFormat_Float32 = 0x0000001C,
    WGPUVertexFormat_Float32x2 = 0x0000001D,
    // Three components exist here for the 32-bit kinds only; three bytes or three half-words have
    // to be padded to a x4 format.
    WGPUVertexFormat_Float32x3 = 0x0000001E,
    WGPUVertexFormat_Float32x4 = 0x0000001F,
    WGPUVertexFormat_Uint32 = 0x00000020,
    WGPUVertexFormat_Uint32x2 = 0x00000021,
    WGPUVertexFormat_Uint32x3 = 0x00000022,
    WGPUVertexFormat_Uint32x4 = 0x00000023,
    WGPUVertexFormat_Sint32 = 0x00000024,
    WGPUVertexFormat_Sint32x2 = 0x00000025,
    WGPUVertexFormat_Sint32x3 = 0x00000026,
    WGPUVertexFormat_Sint32x4 = 0x00000027,
    // Four components in one 32-bit word: ten bits each for the first three and two for the last,
    // which can therefore only be 0, 1/3, 2/3 or 1.
    WGPUVertexFormat_Unorm10_10_10_2 = 0x00000028,
    // Four normalized bytes stored in the order blue, green, red, alpha and delivered to the
    // shader as red, green, blue, alpha, so packed colours in that order need no swizzle.
    WGPUVertexFormat_Unorm8x4BGRA = 0x00000029,
    WGPUVertexFormat_Force32 = 0x7FFFFFFF
} WGPUVertexFormat;

typedef enum WGPUVertexStepMode {
    WGPUVertexStepMode_Undefined = 0x00000000,
    WGPUVertexStepMode_Vertex = 0x00000001,
    WGPUVertexStepMode_Instance = 0x00000002,
    WGPUVertexStepMode_Force32 = 0x7FFFFFFF
} WGPUVertexStepMode;

typedef enum WGPUWaitStatus {
    WGPUWaitStatus_Success = 0x00000001,
    // The timeout passed before a future completed. The futures stay pending and can be waited on
    // again.
    WGPUWaitStatus_TimedOut = 0x00000002,
    WGPUWaitStatus_Error = 0x00000003,
    WGPUWaitStatus_Force32 = 0x7FFFFFFF
} WGPUWaitStatus;

// ---- Bit flags (64-bit) ------------------------------------------------------------------------

typedef WGPUFlags WGPUBufferUsage;
// The flags are typed constants instead of enumerators because the masks are 64 bits wide. Being
// static, they have internal linkage, so including the header in many sources causes no duplicate
// symbols.
static const WGPUBufferUsage WGPUBufferUsage_None = 0x0000000000000000;
// For reading results back on the CPU. Without extra features it may be combined with CopyDst
// only, so GPU results are first copied into such a buffer.
static const WGPUBufferUsage WGPUBufferUsage_MapRead = 0x0000000000000001;
// The upload counterpart: without extra features it may be combined with CopySrc only.
static const WGPUBufferUsage WGPUBufferUsage_MapWrite = 0x0000000000000002;
static const WGPUBufferUsage WGPUBufferUsage_CopySrc = 0x0000000000000004;
// Also needed for wgpuQueueWriteBuffer, which counts as a copy into the buffer.
static const WGPUBufferUsage WGPUBufferUsage_CopyDst = 0x0000000000000008;
static const WGPUBufferUsage WGPUBufferUsage_Index = 0x0000000000000010;
static const WGPUBufferUsage WGPUBufferUsage_Vertex = 0x0000000000000020;
static const WGPUBufferUsage WGPUBufferUsage_Uniform = 0x0000000000000040;
static const WGPUBufferUsage WGPUBufferUsage_Storage = 0x0000000000000080;
static const WGPUBufferUsage WGPUBufferUsage_Indirect = 0x0000000000000100;
// Required on the destination of wgpuCommandEncoderResolveQuerySet. Reading the values on the CPU
// then takes one more copy into a MapRead buffer.
static const WGPUBufferUsage WGPUBufferUsage_QueryResolve = 0x0000000000000200;

typedef WGPUFlags WGPUColorWriteMask;
// A zeroed colour target has this mask and writes no channel at all, so writeMask must be set,
// usually to WGPUColorWriteMask_All.
static const WGPUColorWriteMask WGPUColorWriteMask_None = 0x0000000000000000;
static const WGPUColorWriteMask WGPUColorWriteMask_Red = 0x0000000000000001;
static const WGPUColorWriteMask WGPUColorWriteMask_Green = 0x0000000000000002;
static const WGPUColorWriteMask WGPUColorWriteMask_Blue = 0x0000000000000004;
static const WGPUColorWriteMask WGPUColorWriteMask_Alpha = 0x0000000000000008;
// The four channel bits together: 1 + 2 + 4 + 8 = 15.
static const WGPUColorWriteMask WGPUColorWriteMask_All = 0x000000000000000F;

// A mapping is for reading or for writing; exactly one of the two bits is passed, and it must
// agree with the MapRead or MapWrite usage of the buffer.
typedef WGPUFlags WGPUMapMode;
static const WGPUMapMode WGPUMapMode_None = 0x0000000000000000;
static const WGPUMapMode WGPUMapMode_Read = 0x0000000000000001;
static const WGPUMapMode WGPUMapMode_Write = 0x0000000000000002;

typedef WGPUFlags WGPUShaderStage;
// The stages form a mask, so a binding seen by vertex and fragment shaders has visibility 1 | 2 =
// 3.
static const WGPUShaderStage WGPUShaderStage_None = 0x0000000000000000;
static const WGPUShaderStage WGPUShaderStage_Vertex = 0x0000000000000001;
static const WGPUShaderStage WGPUShaderStage_Fragment = 0x0000000000000002;
static const WGPUShaderStage WGPUShaderStage_Compute = 0x0000000000000004;

typedef WGPUFlags WGPUTextureUsage;
// In a view descriptor no bits means the view takes over the usage of its texture; a texture
// itself needs at least one usage.
static const WGPUTextureUsage WGPUTextureUsage_None = 0x0000000000000000;
// Texture and buffer flags have different values: CopySrc is 1 here and 4 for buffers. Both types
// are plain 64-bit integers, so the compiler does not notice a mix-up.
static const WGPUTextureUsage WGPUTextureUsage_CopySrc = 0x0000000000000001;
static const WGPUTextureUsage WGPUTextureUsage_CopyDst = 0x0000000000000002;
static const WGPUTextureUsage WGPUTextureUsage_TextureBinding = 0x0000000000000004;
static const WGPUTextureUsage WGPUTextureUsage_StorageBinding = 0x0000000000000008;
// Covers colour, depth-stencil and resolve targets alike.
static const WGPUTextureUsage WGPUTextureUsage_RenderAttachment = 0x0000000000000010;

// A generic function pointer. It has to be cast back to the exact signature before the call;
// calling it as it stands is undefined behaviour for a function with another signature.
typedef void (*WGPUProc)(void);

// ---- Callbacks ---------------------------------------------------------------------------------
// Every callback gets the two userdata pointers of its callback-info struct back unchanged.

struct WGPUCompilationInfo;

typedef void (*WGPUBufferMapCallback)(WGPUMapAsyncStatus status, WGPUStringView message,
                                      void* userdata1, void* userdata2);
// The info and its message array belong to the library and last for the callback, so copy what is
// kept.
typedef void (*WGPUCompilationInfoCallback)(WGPUCompilationInfoRequestStatus status,
                                            struct WGPUCompilationInfo const* compilationInfo,
                                            void* userdata1, void* userdata2);
// On success the callback receives a reference to the pipeline and has to release it when done. On
// failure there is no pipeline and the message says why.
typedef void (*WGPUCreateComputePipelineAsyncCallback)(WGPUCreatePipelineAsyncStatus status,
                                                       WGPUComputePipeline pipeline,
                                                       WGPUStringView message, void* userdata1,
                                                       void* userdata2);
typedef void (*WGPUCreateRenderPipelineAsyncCallback)(WGPUCreatePipelineAsyncStatus status,
                                                      WGPURenderPipeline pipeline,
                                                      WGPUStringView message, void* userdata1,
                                                      void* userdata2);
// The device comes by pointer and its handle can be null, as when creation failed. It is lent for
// the call; take a reference to keep it.
typedef void (*WGPUDeviceLostCallback)(WGPUDevice const* device, WGPUDeviceLostReason reason,
                                       WGPUStringView message, void* userdata1, void* userdata2);
typedef void (*WGPULoggingCallback)(WGPULoggingType type, WGPUStringView message, void* userdata1,
                                    void* userdata2);
// Check the status first: the error type has a meaning only when the pop succeeded, and is then
// NoError if the scope caught nothing.
typedef void (*WGPUPopErrorScopeCallback)(WGPUPopErrorScopeStatus status, WGPUErrorType type,
                                          WGPUStringView message, void* userdata1,
                                          void* userdata2);
typedef void (*WGPUQueueWorkDoneCallback)(WGPUQueueWorkDoneStatus status, WGPUStringView message,
                                          void* userdata1, void* userdata2);
// On success the adapter reference belongs to the receiver, who releases it. With another status
// there is no adapter to use.
typedef void (*WGPURequestAdapterCallback)(WGPURequestAdapterStatus status, WGPUAdapter adapter,
                                           WGPUStringView message, void* userdata1,
                                           void* userdata2);
// Ownership works as for the adapter: a successful request hands over one device reference.
typedef void (*WGPURequestDeviceCallback)(WGPURequestDeviceStatus status, WGPUDevice device,
                                          WGPUStringView message, void* userdata1,
                                          void* userdata2);
// Receives errors that no error scope caught. It may run many times during the life of the device,
// so its userdata must live as long and must not be freed in the callback.
typedef void (*WGPUUncapturedErrorCallback)(WGPUDevice const* device, WGPUErrorType type,
                                            WGPUStringView message, void* userdata1,
                                            void* userdata2);

// Blob-cache hooks of the Dawn cache device descriptor. Load returns the stored size; it copies
// only when `value` is non-null and `valueSize` is at least that size.
typedef size_t (*WGPUDawnLoadCacheDataFunction)(void const* key, size_t keySize, void* value,
                                                size_t valueSize, void* userdata);
// Key and value are lent for the call, so a store that keeps them has to copy them. Keys are
// binary data of the given size, not text.
typedef void (*WGPUDawnStoreCacheDataFunction)(void const* key, size_t keySize, void const* value,
                                               size_t valueSize, void* userdata);

// ---- Structures --------------------------------------------------------------------------------

typedef struct WGPUChainedStruct {
    // Links an extension struct to the next; null ends the list. The library follows the pointers
    // during the call, so links on the caller's stack are fine as long as they outlive it.
    struct WGPUChainedStruct* next;
    // Extension structs embed this header as their first member, so a pointer to it is also a
    // pointer to the whole struct. The library reads this tag to decide which type to cast to.
    WGPUSType sType;
} WGPUChainedStruct;

typedef struct WGPUFuture {
    // A plain number that names a pending operation. Futures are copied freely and need no
    // release; dropping one does not cancel the operation.
    uint64_t id;
} WGPUFuture;

// Passed by value, so the struct itself may be a temporary. What the userdata pointers refer to
// must live until the callback has run.
typedef struct WGPUBufferMapCallbackInfo {
    WGPUChainedStruct* nextInChain;
    // Has to be set explicitly, since zero is none of the three modes. It decides which calls may
    // deliver the callback and thereby on which thread it can run.
    WGPUCallbackMode mode;
    WGPUBufferMapCallback callback;
    // Two pointers allow a C callback to receive, for example, an object and a per-request record
    // without allocating a wrapper for both.
    void* userdata1;
    void* userdata2;
} WGPUBufferMapCallbackInfo;

typedef struct WGPUCompilationInfoCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUCompilationInfoCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUCompilationInfoCallbackInfo;

typedef struct WGPUCreateComputePipelineAsyncCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUCreateComputePipelineAsyncCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUCreateComputePipelineAsyncCallbackInfo;

typedef struct WGPUCreateRenderPipelineAsyncCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUCreateRenderPipelineAsyncCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUCreateRenderPipelineAsyncCallbackInfo;

// Unlike the one-shot requests, this is registered with the device descriptor and may fire much
// later, so its userdata has to outlive the device.
typedef struct WGPUDeviceLostCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUDeviceLostCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUDeviceLostCallbackInfo;

// Has no callback mode, because log lines belong to no future: they arrive when Dawn emits them,
// possibly in the middle of another call.
typedef struct WGPULoggingCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPULoggingCallback callback;
    void* userdata1;
    void* userdata2;
} WGPULoggingCallbackInfo;

typedef struct WGPUPopErrorScopeCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUPopErrorScopeCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUPopErrorScopeCallbackInfo;

typedef struct WGPUQueueWorkDoneCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPUQueueWorkDoneCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUQueueWorkDoneCallbackInfo;

typedef struct WGPURequestAdapterCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPURequestAdapterCallback callback;
    void* userdata1;
    void* userdata2;
} WGPURequestAdapterCallbackInfo;

typedef struct WGPURequestDeviceCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUCallbackMode mode;
    WGPURequestDeviceCallback callback;
    void* userdata1;
    void* userdata2;
} WGPURequestDeviceCallbackInfo;

// Has no callback mode either: uncaptured errors are not the result of one request, so there is no
// future to wait for.
typedef struct WGPUUncapturedErrorCallbackInfo {
    WGPUChainedStruct* nextInChain;
    WGPUUncapturedErrorCallback callback;
    void* userdata1;
    void* userdata2;
} WGPUUncapturedErrorCallbackInfo;

// Instance.

typedef struct WGPUInstanceCapabilities {
    WGPUChainedStruct* nextInChain;
    // Must be on when the instance is created if wgpuInstanceWaitAny is to be used with a timeout
    // above zero. Without it, that call can only poll with a timeout of 0.
    WGPUBool timedWaitAnyEnable;
    // The largest number of futures that one timed wait may cover.
    size_t timedWaitAnyMaxCount;
} WGPUInstanceCapabilities;

typedef struct WGPUInstanceDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUInstanceCapabilities capabilities;
} WGPUInstanceDescriptor;

typedef struct WGPUFutureWaitInfo {
    WGPUFuture future;
    // Written by wgpuInstanceWaitAny. A wait can return with several futures done, so look through
    // the array instead of assuming one.
    WGPUBool completed;
} WGPUFutureWaitInfo;

// Chained to an instance or device descriptor: Dawn toggles by name (e.g. "allow_unsafe_apis").
typedef struct WGPUDawnTogglesDescriptor {
    // The sType must be WGPUSType_DawnTogglesDescriptor, and the address of this member goes into
    // nextInChain of the descriptor it extends.
    WGPUChainedStruct chain;
    size_t enabledToggleCount;
    // An array of ordinary null-terminated strings, not of WGPUStringView, so the names carry no
    // lengths.
    char const* const* enabledToggles;
    size_t disabledToggleCount;
    char const* const* disabledToggles;
} WGPUDawnTogglesDescriptor;

// Adapter.

typedef struct WGPURequestAdapterOptions {
    WGPUChainedStruct* nextInChain;
    WGPUFeatureLevel featureLevel;
    WGPUPowerPreference powerPreference;
    // Asks for the slow fallback adapter, commonly a software renderer; leave it off for normal
    // use.
    WGPUBool forceFallbackAdapter;
    WGPUBackendType backendType;
    // Limits the choice to adapters that can present to this surface, so the surface must be
    // created before the request. Null serves off-screen work.
    WGPUSurface compatibleSurface;
} WGPURequestAdapterOptions;

typedef struct WGPUAdapterInfo {
    WGPUChainedStruct* nextInChain;
    // The strings in this struct are allocated by the library. wgpuAdapterInfoFreeMembers releases
    // them, after which the views dangle.
    WGPUStringView vendor;
    WGPUStringView architecture;
    WGPUStringView device;
    WGPUStringView description;
    WGPUBackendType backendType;
    WGPUAdapterType adapterType;
    uint32_t vendorID;
    uint32_t deviceID;
    uint32_t subgroupMinSize;
    uint32_t subgroupMaxSize;
} WGPUAdapterInfo;

typedef struct WGPUSupportedFeatures {
    // Count and array are filled in by the library and given back with
    // wgpuSupportedFeaturesFreeMembers. Copy the list first if it is needed later.
    size_t featureCount;
    WGPUFeatureName const* features;
} WGPUSupportedFeatures;

typedef struct WGPULimits {
    // May point to WGPUCompatibilityModeLimits, both when limits are queried and when they are
    // requested.
    WGPUChainedStruct* nextInChain;
    uint32_t maxTextureDimension1D;
    uint32_t maxTextureDimension2D;
    uint32_t maxTextureDimension3D;
    uint32_t maxTextureArrayLayers;
    uint32_t maxBindGroups;
    // Bind groups and vertex buffers share this budget, so a pipeline can stay within both single
    // limits and still exceed their sum.
    uint32_t maxBindGroupsPlusVertexBuffers;
    uint32_t maxBindingsPerBindGroup;
    uint32_t maxDynamicUniformBuffersPerPipelineLayout;
    uint32_t maxDynamicStorageBuffersPerPipelineLayout;
    uint32_t maxSampledTexturesPerShaderStage;
    uint32_t maxSamplersPerShaderStage;
    uint32_t maxStorageBuffersPerShaderStage;
    uint32_t maxStorageTexturesPerShaderStage;
    uint32_t maxUniformBuffersPerShaderStage;
    uint64_t maxUniformBufferBindingSize;
    uint64_t maxStorageBufferBindingSize;
    // Offsets of uniform bindings, dynamic ones included, must be multiples of this. With 256,
    // records of 80 bytes packed into one buffer each take a 256-byte slot at 0, 256, 512 and so
    // on.
    uint32_t minUniformBufferOffsetAlignment;
    uint32_t minStorageBufferOffsetAlignment;
    uint32_t maxVertexBuffers;
    uint64_t maxBufferSize;
    uint32_t maxVertexAttributes;
    uint32_t maxVertexBufferArrayStride;
    uint32_t maxInterStageShaderVariables;
    uint32_t maxColorAttachments;
    // Summed over the colour targets of a pass, with alignment between them: four RGBA16Float
    // targets of 8 bytes come to 32 bytes.
    uint32_t maxColorAttachmentBytesPerSample;
    uint32_t maxComputeWorkgroupStorageSize;
    uint32_t maxComputeInvocationsPerWorkgroup;
    uint32_t maxComputeWorkgroupSizeX;
    uint32_t maxComputeWorkgroupSizeY;
    uint32_t maxComputeWorkgroupSizeZ;
    uint32_t maxComputeWorkgroupsPerDimension;
    // In bytes; bounds immediateSize of a pipeline layout and with it the data set by
    // wgpuRenderPassEncoderSetImmediateData.
    uint32_t maxImmediateSize;
} WGPULimits;

// Chained to WGPULimits (in and out): the limits a Compatibility device relaxes.
typedef struct WGPUCompatibilityModeLimits {
    WGPUChainedStruct chain;
    // These four split the per-stage storage limits by stage, since a Compatibility device may
    // offer storage resources to fragment shaders and few or none to vertex shaders.
    uint32_t maxStorageBuffersInVertexStage;
    uint32_t maxStorageTexturesInVertexStage;
    uint32_t maxStorageBuffersInFragmentStage;
    uint32_t maxStorageTexturesInFragmentStage;
} WGPUCompatibilityModeLimits;

// Device.

typedef struct WGPUQueueDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
} WGPUQueueDescriptor;

typedef struct WGPUDeviceDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t requiredFeatureCount;
    // The request fails if one of these is not supported by the adapter, so test optional ones
    // with wgpuAdapterHasFeature before listing them.
    WGPUFeatureName const* requiredFeatures;
    // Null asks for the default limits, which may be well below what the adapter can do. Higher
    // limits have to be requested here and cannot be raised later.
    WGPULimits const* requiredLimits;
    WGPUQueueDescriptor defaultQueue;
    // Embedded by value and fixed at creation: there is no setter for it among the device
    // functions below. The same holds for the uncaptured-error callback.
    WGPUDeviceLostCallbackInfo deviceLostCallbackInfo;
    WGPUUncapturedErrorCallbackInfo uncapturedErrorCallbackInfo;
} WGPUDeviceDescriptor;

// Chained to a device descriptor: hooks for Dawn's persistent pipeline cache.
typedef struct WGPUDawnCacheDeviceDescriptor {
    WGPUChainedStruct chain;
    // Separates cache entries of different users of the same store; data written under one key is
    // not found under another.
    WGPUStringView isolationKey;
    WGPUDawnLoadCacheDataFunction loadDataFunction;
    WGPUDawnStoreCacheDataFunction storeDataFunction;
    // A single pointer handed to both hooks, unlike the two of the callbacks. The cache object
    // behind it must live as long as the device may use the cache.
    void* functionUserdata;
} WGPUDawnCacheDeviceDescriptor;

// Buffers.

typedef struct WGPUBufferDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    // Fixed for the life of the buffer. A use that is not listed here is a validation error, and
    // the buffer would have to be created again.
    WGPUBufferUsage usage;
    uint64_t size;
    // Returns the buffer already mapped for writing, even without MapWrite usage, which suits
    // initial data. The size must then be a multiple of 4, and wgpuBufferUnmap has to come before
    // the first GPU use.
    WGPUBool mappedAtCreation;
} WGPUBufferDescriptor;

// Textures, views and samplers.

typedef struct WGPUExtent3D {
    uint32_t width;
    uint32_t height;
    // Depth for 3D textures and layer count for others. It is 1, not 0, for a plain 2D texture or
    // a copy of one layer; a zeroed struct describes nothing.
    uint32_t depthOrArrayLayers;
} WGPUExtent3D;

typedef struct WGPUOrigin3D {
    uint32_t x;
    uint32_t y;
    // The first slice of a 3D texture or the first layer of an array, matching depthOrArrayLayers
    // of the extent.
    uint32_t z;
} WGPUOrigin3D;

typedef struct WGPUTextureDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUTextureUsage usage;
    WGPUTextureDimension dimension;
    WGPUExtent3D size;
    WGPUTextureFormat format;
    // At least 1. A full chain has floor(log2(largest side)) + 1 levels: 640 x 480 gives 9 + 1 =
    // 10.
    uint32_t mipLevelCount;
    // 1 for ordinary textures and 4 for multisampled ones; zero is invalid. It must equal the
    // multisample count of the pipelines that render to the texture.
    uint32_t sampleCount;
    size_t viewFormatCount;
    // Further formats that views may use. Only the sRGB and non-sRGB twins of the texture's format
    // qualify; its own format need not be listed.
    WGPUTextureFormat const* viewFormats;
} WGPUTextureDescriptor;

typedef struct WGPUTextureViewDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUTextureFormat format;
    WGPUTextureViewDimension dimension;
    uint32_t baseMipLevel;
    // Set to WGPU_MIP_LEVEL_COUNT_UNDEFINED for the remaining levels. A view used as a render
    // attachment must have exactly one level.
    uint32_t mipLevelCount;
    uint32_t baseArrayLayer;
    uint32_t arrayLayerCount;
    WGPUTextureAspect aspect;
    // Can narrow the usage of the texture for this view, for example to leave out storage use that
    // the view's format does not support; it cannot add to it.
    WGPUTextureUsage usage;
} WGPUTextureViewDescriptor;

typedef struct WGPUSamplerDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUAddressMode addressModeU;
    WGPUAddressMode addressModeV;
    WGPUAddressMode addressModeW;
    WGPUFilterMode magFilter;
    WGPUFilterMode minFilter;
    WGPUMipmapFilterMode mipmapFilter;
    float lodMinClamp;
    // A zeroed descriptor clamps the level of detail to 0, so minified textures stay on the base
    // level and the smaller mips go unused. Give it a large value such as 32 to open the whole
    // chain.
    float lodMaxClamp;
    WGPUCompareFunction compare;
    // Must be at least 1. Values above 1 require Linear for the magnification, minification and
    // mipmap filters.
    uint16_t maxAnisotropy;
} WGPUSamplerDescriptor;

// Shader modules.

typedef struct WGPUShaderModuleDescriptor {
    // Carries the shader text: the descriptor has no source member of its own, so a source struct
    // such as WGPUShaderSourceWGSL has to be chained here.
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
} WGPUShaderModuleDescriptor;

typedef struct WGPUShaderSourceWGSL {
    // Needs WGPUSType_ShaderSourceWGSL as its tag.
    WGPUChainedStruct chain;
    WGPUStringView code;
} WGPUShaderSourceWGSL;

typedef struct WGPUCompilationMessage {
    WGPUChainedStruct* nextInChain;
    WGPUStringView message;
    WGPUCompilationMessageType type;
    // Counted from 1, as linePos is; 0 means that the message belongs to no particular place. The
    // offset member in contrast counts from the start of the source.
    uint64_t lineNum;
    uint64_t linePos;
    uint64_t offset;
    uint64_t length;
} WGPUCompilationMessage;

typedef struct WGPUCompilationInfo {
    WGPUChainedStruct* nextInChain;
    size_t messageCount;
    WGPUCompilationMessage const* messages;
} WGPUCompilationInfo;

// Bind groups and layouts.

typedef struct WGPUBufferBindingLayout {
    WGPUChainedStruct* nextInChain;
    WGPUBufferBindingType type;
    // Lets the caller shift the binding when the group is set, so one bind group can serve many
    // records of a large buffer.
    WGPUBool hasDynamicOffset;
    // With a size here the check happens once, when the bind group is created. Zero postpones it
    // to draw or dispatch time, when the shader's need is compared with the bound size.
    uint64_t minBindingSize;
} WGPUBufferBindingLayout;

typedef struct WGPUSamplerBindingLayout {
    WGPUChainedStruct* nextInChain;
    WGPUSamplerBindingType type;
} WGPUSamplerBindingLayout;

typedef struct WGPUTextureBindingLayout {
    WGPUChainedStruct* nextInChain;
    WGPUTextureSampleType sampleType;
    WGPUTextureViewDimension viewDimension;
    // Must be true for a view of a texture with several samples. Such a binding cannot use the
    // filterable Float type; UnfilterableFloat is the one for its colour data.
    WGPUBool multisampled;
} WGPUTextureBindingLayout;

typedef struct WGPUStorageTextureBindingLayout {
    WGPUChainedStruct* nextInChain;
    WGPUStorageTextureAccess access;
    WGPUTextureFormat format;
    WGPUTextureViewDimension viewDimension;
} WGPUStorageTextureBindingLayout;

typedef struct WGPUBindGroupLayoutEntry {
    WGPUChainedStruct* nextInChain;
    // The @binding number in the shader, not the position in the entries array. Numbers may have
    // gaps, but must not repeat within a layout.
    uint32_t binding;
    WGPUShaderStage visibility;
    // Zero leaves the entry an ordinary single binding.
    uint32_t bindingArraySize;
    // Of this and the three members after it exactly one is filled in; the others keep their
    // BindingNotUsed zero.
    WGPUBufferBindingLayout buffer;
    WGPUSamplerBindingLayout sampler;
    WGPUTextureBindingLayout texture;
    WGPUStorageTextureBindingLayout storageTexture;
} WGPUBindGroupLayoutEntry;

typedef struct WGPUBindGroupLayoutDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t entryCount;
    WGPUBindGroupLayoutEntry const* entries;
} WGPUBindGroupLayoutDescriptor;

typedef struct WGPUBindGroupEntry {
    WGPUChainedStruct* nextInChain;
    // Matched by number with the layout entry, so the order of the two arrays may differ. The
    // resource set below must be of the kind that the layout entry declares.
    uint32_t binding;
    WGPUBuffer buffer;
    uint64_t offset;
    // WGPU_WHOLE_SIZE takes the rest of the buffer. Zero is an empty binding and is refused, so a
    // zeroed entry with just a buffer is not enough.
    uint64_t size;
    WGPUSampler sampler;
    WGPUTextureView textureView;
} WGPUBindGroupEntry;

typedef struct WGPUBindGroupDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUBindGroupLayout layout;
    size_t entryCount;
    WGPUBindGroupEntry const* entries;
} WGPUBindGroupDescriptor;

typedef struct WGPUPipelineLayoutDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t bindGroupLayoutCount;
    // The position in the array is the @group number. Pipelines with equal layouts can share bind
    // groups, which is the main reason to build layouts explicitly.
    WGPUBindGroupLayout const* bindGroupLayouts;
    uint32_t immediateSize;
} WGPUPipelineLayoutDescriptor;

// Pipelines.

typedef struct WGPUConstantEntry {
    WGPUChainedStruct* nextInChain;
    // Names an override constant of the shader: its identifier, or its number written as text if
    // it was declared with an explicit id.
    WGPUStringView key;
    // Converted to the type of the constant in the shader; for a bool, a non-zero number means
    // true. A value that does not fit the type is an error.
    double value;
} WGPUConstantEntry;

typedef struct WGPUVertexAttribute {
    WGPUChainedStruct* nextInChain;
    WGPUVertexFormat format;
    // Bytes from the start of one element of the buffer, not from the start of the buffer.
    uint64_t offset;
    uint32_t shaderLocation;
} WGPUVertexAttribute;

typedef struct WGPUVertexBufferLayout {
    WGPUChainedStruct* nextInChain;
    WGPUVertexStepMode stepMode;
    // Bytes from one element to the next. With a stride of 32 and an attribute offset of 12,
    // vertex 2 reads at 2 x 32 + 12 = 76. Zero makes the vertices read the same element.
    uint64_t arrayStride;
    size_t attributeCount;
    WGPUVertexAttribute const* attributes;
} WGPUVertexBufferLayout;

typedef struct WGPUVertexState {
    WGPUChainedStruct* nextInChain;
    WGPUShaderModule module;
    // A null view of length WGPU_STRLEN selects the module's entry point for this stage, provided
    // there is exactly one. An empty string does not mean the same.
    WGPUStringView entryPoint;
    size_t constantCount;
    WGPUConstantEntry const* constants;
    size_t bufferCount;
    // The position in the array is the slot number of wgpuRenderPassEncoderSetVertexBuffer.
    WGPUVertexBufferLayout const* buffers;
} WGPUVertexState;

typedef struct WGPUPrimitiveState {
    WGPUChainedStruct* nextInChain;
    WGPUPrimitiveTopology topology;
    WGPUIndexFormat stripIndexFormat;
    WGPUFrontFace frontFace;
    WGPUCullMode cullMode;
    // Needs the DepthClipControl feature. Geometry outside the depth range is then kept instead of
    // being cut off at the near and far planes.
    WGPUBool unclippedDepth;
} WGPUPrimitiveState;

typedef struct WGPUStencilFaceState {
    WGPUCompareFunction compare;
    // Applied when the stencil test fails. depthFailOp applies when stencil passes and depth
    // fails, passOp when both pass, so exactly one of the three runs for a sample.
    WGPUStencilOperation failOp;
    WGPUStencilOperation depthFailOp;
    WGPUStencilOperation passOp;
} WGPUStencilFaceState;

typedef struct WGPUDepthStencilState {
    WGPUChainedStruct* nextInChain;
    WGPUTextureFormat format;
    WGPUOptionalBool depthWriteEnabled;
    WGPUCompareFunction depthCompare;
    WGPUStencilFaceState stencilFront;
    WGPUStencilFaceState stencilBack;
    // Applied to both the reference and the stored value before the comparison. A zeroed mask
    // compares 0 with 0, so Equal would pass for any contents.
    uint32_t stencilReadMask;
    uint32_t stencilWriteMask;
    int32_t depthBias;
    // Scales with the depth slope of the triangle, while depthBias adds a constant amount;
    // depthBiasClamp limits the sum when it is not 0.
    float depthBiasSlopeScale;
    float depthBiasClamp;
} WGPUDepthStencilState;

typedef struct WGPUMultisampleState {
    WGPUChainedStruct* nextInChain;
    uint32_t count;
    // One bit per sample that may be written. Zero discards them all and nothing is drawn, so the
    // usual value is 0xFFFFFFFF, even with a count of 1.
    uint32_t mask;
    WGPUBool alphaToCoverageEnabled;
} WGPUMultisampleState;

// Computes source x srcFactor, operation, destination x dstFactor. With Add, SrcAlpha and
// OneMinusSrcAlpha, a source of 0.8 at alpha 0.25 over 0.4 gives 0.2 + 0.3 = 0.5.
typedef struct WGPUBlendComponent {
    WGPUBlendOperation operation;
    WGPUBlendFactor srcFactor;
    WGPUBlendFactor dstFactor;
} WGPUBlendComponent;

typedef struct WGPUBlendState {
    WGPUBlendComponent color;
    WGPUBlendComponent alpha;
} WGPUBlendState;

typedef struct WGPUColorTargetState {
    WGPUChainedStruct* nextInChain;
    WGPUTextureFormat format;
    // Null turns blending off and the shader output replaces the old value. It must be null for
    // formats that cannot blend, such as the integer ones.
    WGPUBlendState const* blend;
    WGPUColorWriteMask writeMask;
} WGPUColorTargetState;

typedef struct WGPUFragmentState {
    WGPUChainedStruct* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    size_t constantCount;
    WGPUConstantEntry const* constants;
    size_t targetCount;
    WGPUColorTargetState const* targets;
} WGPUFragmentState;

typedef struct WGPURenderPipelineDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    // Null derives the layout from the shaders. Bind groups then have to use the layouts from
    // wgpuRenderPipelineGetBindGroupLayout and do not fit other pipelines.
    WGPUPipelineLayout layout;
    WGPUVertexState vertex;
    WGPUPrimitiveState primitive;
    // Null means no depth or stencil. It has to agree with the pass: a pipeline with this state
    // does not fit a pass without such an attachment, nor the other way round.
    WGPUDepthStencilState const* depthStencil;
    WGPUMultisampleState multisample;
    // Null drops the fragment stage, as for a depth-only pass that writes shadow maps.
    WGPUFragmentState const* fragment;
} WGPURenderPipelineDescriptor;

typedef struct WGPUComputeState {
    WGPUChainedStruct* nextInChain;
    WGPUShaderModule module;
    WGPUStringView entryPoint;
    size_t constantCount;
    WGPUConstantEntry const* constants;
} WGPUComputeState;

typedef struct WGPUComputePipelineDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUPipelineLayout layout;
    WGPUComputeState compute;
} WGPUComputePipelineDescriptor;

// Queries.

typedef struct WGPUQuerySetDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUQueryType type;
    uint32_t count;
} WGPUQuerySetDescriptor;

typedef struct WGPUPassTimestampWrites {
    WGPUChainedStruct* nextInChain;
    WGPUQuerySet querySet;
    // The two indices must differ. Either may be WGPU_QUERY_SET_INDEX_UNDEFINED, but not both.
    uint32_t beginningOfPassWriteIndex;
    uint32_t endOfPassWriteIndex;
} WGPUPassTimestampWrites;

// Commands and passes.

typedef struct WGPUCommandEncoderDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
} WGPUCommandEncoderDescriptor;

typedef struct WGPUCommandBufferDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
} WGPUCommandBufferDescriptor;

// Doubles can represent every 32-bit integer exactly, so the same struct serves clear values of
// float and integer formats.
typedef struct WGPUColor {
    double r;
    double g;
    double b;
    double a;
} WGPUColor;

typedef struct WGPURenderPassColorAttachment {
    WGPUChainedStruct* nextInChain;
    // Null leaves the slot empty while later attachments keep their numbers; the pipeline's target
    // at that position must be empty too.
    WGPUTextureView view;
    uint32_t depthSlice;
    // Receives the averaged samples when the pass ends. It needs a multisampled view above and
    // must itself be single-sampled, with the same format and size. With it the storeOp can often
    // be Discard.
    WGPUTextureView resolveTarget;
    WGPULoadOp loadOp;
    WGPUStoreOp storeOp;
    WGPUColor clearValue;
} WGPURenderPassColorAttachment;

typedef struct WGPURenderPassDepthStencilAttachment {
    WGPUChainedStruct* nextInChain;
    WGPUTextureView view;
    WGPULoadOp depthLoadOp;
    WGPUStoreOp depthStoreOp;
    // Must lie between 0 and 1 when depthLoadOp is Clear. With reversed depth the far value, and
    // so the usual clear value, is 0.
    float depthClearValue;
    // Allows the same depth to be sampled by a shader during the pass. The depth load and store
    // operations must then be Undefined; the stencil pair follows the same rule.
    WGPUBool depthReadOnly;
    WGPULoadOp stencilLoadOp;
    WGPUStoreOp stencilStoreOp;
    uint32_t stencilClearValue;
    WGPUBool stencilReadOnly;
} WGPURenderPassDepthStencilAttachment;

typedef struct WGPURenderPassDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    size_t colorAttachmentCount;
    WGPURenderPassColorAttachment const* colorAttachments;
    WGPURenderPassDepthStencilAttachment const* depthStencilAttachment;
    // Must be present here before occlusion queries can begin in the pass, since those calls pass
    // just an index.
    WGPUQuerySet occlusionQuerySet;
    WGPUPassTimestampWrites const* timestampWrites;
} WGPURenderPassDescriptor;

typedef struct WGPUComputePassDescriptor {
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
    WGPUPassTimestampWrites const* timestampWrites;
} WGPUComputePassDescriptor;

typedef struct WGPUTexelCopyBufferLayout {
    uint64_t offset;
    // From one row of blocks to the next. Copies between buffers and textures need a multiple of
    // 256: 100 RGBA8 texels are 400 bytes, padded to 512. wgpuQueueWriteTexture has no such rule
    // and accepts 400.
    uint32_t bytesPerRow;
    // Rows of blocks, not texels, between images: a 64 texel high BC1 image has 16.
    uint32_t rowsPerImage;
} WGPUTexelCopyBufferLayout;

typedef struct WGPUTexelCopyBufferInfo {
    WGPUTexelCopyBufferLayout layout;
    WGPUBuffer buffer;
} WGPUTexelCopyBufferInfo;

typedef struct WGPUTexelCopyTextureInfo {
    WGPUTexture texture;
    uint32_t mipLevel;
    WGPUOrigin3D origin;
    WGPUTextureAspect aspect;
} WGPUTexelCopyTextureInfo;

// Surfaces.

typedef struct WGPUSurfaceDescriptor {
    // Holds the platform window: chain one of the surface source structs here, since the
    // descriptor itself names no window.
    WGPUChainedStruct* nextInChain;
    WGPUStringView label;
} WGPUSurfaceDescriptor;

typedef struct WGPUSurfaceSourceXlibWindow {
    WGPUChainedStruct chain;
    // The Xlib Display pointer, typed void* so that this header needs no X11 includes. Display and
    // window belong to the caller and must outlive the surface.
    void* display;
    uint64_t window;
} WGPUSurfaceSourceXlibWindow;

typedef struct WGPUSurfaceSourceWaylandSurface {
    WGPUChainedStruct chain;
    void* display;
    // The wl_surface, with the wl_display above. Both stay the caller's property and have to
    // outlive the surface.
    void* surface;
} WGPUSurfaceSourceWaylandSurface;

typedef struct WGPUSurfaceCapabilities {
    WGPUChainedStruct* nextInChain;
    WGPUTextureUsage usages;
    size_t formatCount;
    // In order of preference, so the first entry is the natural choice. The arrays belong to the
    // library until wgpuSurfaceCapabilitiesFreeMembers.
    WGPUTextureFormat const* formats;
    size_t presentModeCount;
    WGPUPresentMode const* presentModes;
    size_t alphaModeCount;
    WGPUCompositeAlphaMode const* alphaModes;
} WGPUSurfaceCapabilities;

typedef struct WGPUSurfaceConfiguration {
    WGPUChainedStruct* nextInChain;
    WGPUDevice device;
    WGPUTextureFormat format;
    WGPUTextureUsage usage;
    // In pixels, and not zero: a minimized window with an empty area must not be configured. The
    // surface does not follow the window by itself, so a resize needs another
    // wgpuSurfaceConfigure.
    uint32_t width;
    uint32_t height;
    size_t viewFormatCount;
    WGPUTextureFormat const* viewFormats;
    WGPUCompositeAlphaMode alphaMode;
    WGPUPresentMode presentMode;
} WGPUSurfaceConfiguration;

typedef struct WGPUSurfaceTexture {
    WGPUChainedStruct* nextInChain;
    // Comes with a reference that the caller releases once the frame is finished. It is tied to
    // one frame, so views of it must not be kept for the next.
    WGPUTexture texture;
    // Look at this first: the texture is usable with the two Success values only.
    WGPUSurfaceGetCurrentTextureStatus status;
} WGPUSurfaceTexture;

// ---- Functions ---------------------------------------------------------------------------------

WGPU_EXPORT WGPUInstance wgpuCreateInstance(WGPUInstanceDescriptor const* descriptor);
WGPU_EXPORT WGPUStatus wgpuGetInstanceCapabilities(WGPUInstanceCapabilities* capabilities);
// The name is the full function name, such as "wgpuDeviceTick". An unknown name yields null, so
// check before casting and calling.
WGPU_EXPORT WGPUProc wgpuGetProcAddress(WGPUStringView procName);

// Makes the surface without a device; one is attached later by wgpuSurfaceConfigure.
WGPU_EXPORT WGPUSurface wgpuInstanceCreateSurface(WGPUInstance instance,
                                                  WGPUSurfaceDescriptor const* descriptor);
// Delivers finished callbacks whose mode allows it, on the calling thread and before it returns.
// Call it regularly, for example once per frame, if requests use AllowProcessEvents.
WGPU_EXPORT void wgpuInstanceProcessEvents(WGPUInstance instance);
WGPU_EXPORT WGPUFuture wgpuInstanceRequestAdapter(WGPUInstance instance,
                                                  WGPURequestAdapterOptions const* options,
                                                  WGPURequestAdapterCallbackInfo callbackInfo);
// Returns when at least one future is done or the time, in nanoseconds, is over. Callbacks of
// completed futures run inside the call. A timeout of 0 just polls.
WGPU_EXPORT WGPUWaitStatus wgpuInstanceWaitAny(WGPUInstance instance, size_t futureCount,
                                               WGPUFutureWaitInfo* futures, uint64_t timeoutNS);
WGPU_EXPORT void wgpuInstanceAddRef(WGPUInstance instance);
WGPU_EXPORT void wgpuInstanceRelease(WGPUInstance instance);

WGPU_EXPORT void wgpuAdapterGetFeatures(WGPUAdapter adapter, WGPUSupportedFeatures* features);
WGPU_EXPORT WGPUStatus wgpuAdapterGetInfo(WGPUAdapter adapter, WGPUAdapterInfo* info);
WGPU_EXPORT WGPUStatus wgpuAdapterGetLimits(WGPUAdapter adapter, WGPULimits* limits);
WGPU_EXPORT WGPUBool wgpuAdapterHasFeature(WGPUAdapter adapter, WGPUFeatureName feature);
// An adapter serves for one successful device; after a loss, request a new adapter before asking
// for another device.
WGPU_EXPORT WGPUFuture wgpuAdapterRequestDevice(WGPUAdapter adapter,
                                                WGPUDeviceDescriptor const* descriptor,
                                                WGPURequestDeviceCallbackInfo callbackInfo);
WGPU_EXPORT void wgpuAdapterAddRef(WGPUAdapter adapter);
WGPU_EXPORT void wgpuAdapterRelease(WGPUAdapter adapter);
// Takes the struct by value, so the caller's copy keeps its old pointers. Do not read them or free
// them a second time.
WGPU_EXPORT void wgpuAdapterInfoFreeMembers(WGPUAdapterInfo adapterInfo);
WGPU_EXPORT void wgpuSupportedFeaturesFreeMembers(WGPUSupportedFeatures supportedFeatures);

// Create functions report bad input through the device's error path and still return a handle, an
// invalid one whose use causes further errors. A non-null result is therefore no proof of success;
// error scopes or the uncaptured-error callback tell.
WGPU_EXPORT WGPUBindGroup wgpuDeviceCreateBindGroup(WGPUDevice device,
                                                    WGPUBindGroupDescriptor const* descriptor);
WGPU_EXPORT WGPUBindGroupLayout wgpuDeviceCreateBindGroupLayout(
    WGPUDevice device, WGPUBindGroupLayoutDescriptor const* descriptor);
WGPU_EXPORT WGPUBuffer wgpuDeviceCreateBuffer(WGPUDevice device,
                                              WGPUBufferDescriptor const* descriptor);
WGPU_EXPORT WGPUCommandEncoder wgpuDeviceCreateCommandEncoder(
    WGPUDevice device, WGPUCommandEncoderDescriptor const* descriptor);
WGPU_EXPORT WGPUComputePipeline wgpuDeviceCreateComputePipeline(
    WGPUDevice device, WGPUComputePipelineDescriptor const* descriptor);
// Compiles without holding up the caller, where the plain variant may stall at creation or at
// first use. The pipeline arrives through the callback.
WGPU_EXPORT WGPUFuture wgpuDeviceCreateComputePipelineAsync(
    WGPUDevice device, WGPUComputePipelineDescriptor const* descriptor,
    WGPUCreateComputePipelineAsyncCallbackInfo callbackInfo);
WGPU_EXPORT WGPUPipelineLayout wgpuDeviceCreatePipelineLayout(
    WGPUDevice device, WGPUPipelineLayoutDescriptor const* descriptor);
WGPU_EXPORT WGPUQuerySet wgpuDeviceCreateQuerySet(WGPUDevice device,
                                                  WGPUQuerySetDescriptor const* descriptor);
WGPU_EXPORT WGPURenderPipeline wgpuDeviceCreateRenderPipeline(
    WGPUDevice device, WGPURenderPipelineDescriptor const* descriptor);
WGPU_EXPORT WGPUFuture wgpuDeviceCreateRenderPipelineAsync(
    WGPUDevice device, WGPURenderPipelineDescriptor const* descriptor,
    WGPUCreateRenderPipelineAsyncCallbackInfo callbackInfo);
WGPU_EXPORT WGPUSampler wgpuDeviceCreateSampler(WGPUDevice device,
                                                WGPUSamplerDescriptor const* descriptor);
// Errors in the shader text go to the device's error path; the detailed messages come from
// wgpuShaderModuleGetCompilationInfo.
WGPU_EXPORT WGPUShaderModule wgpuDeviceCreateShaderModule(
    WGPUDevice device, WGPUShaderModuleDescriptor const* descriptor);
WGPU_EXPORT WGPUTexture wgpuDeviceCreateTexture(WGPUDevice device,
                                                WGPUTextureDescriptor const* descriptor);
// Ends the device for all holders of a handle and triggers the device-lost callback with the
// reason Destroyed. It does not replace wgpuDeviceRelease.
WGPU_EXPORT void wgpuDeviceDestroy(WGPUDevice device);
WGPU_EXPORT WGPUStatus wgpuDeviceGetAdapterInfo(WGPUDevice device, WGPUAdapterInfo* adapterInfo);
WGPU_EXPORT void wgpuDeviceGetFeatures(WGPUDevice device, WGPUSupportedFeatures* features);
WGPU_EXPORT WGPUStatus wgpuDeviceGetLimits(WGPUDevice device, WGPULimits* limits);
WGPU_EXPORT WGPUFuture wgpuDeviceGetLostFuture(WGPUDevice device);
// Returns a new reference on each call, which has to be paired with wgpuQueueRelease, so fetch it
// once and keep it.
WGPU_EXPORT WGPUQueue wgpuDeviceGetQueue(WGPUDevice device);
WGPU_EXPORT WGPUBool wgpuDeviceHasFeature(WGPUDevice device, WGPUFeatureName feature);
// Closes the innermost scope and reports the first error it caught. Scopes form a stack, so pushes
// and pops must be paired in reverse order.
WGPU_EXPORT WGPUFuture wgpuDevicePopErrorScope(WGPUDevice device,
                                               WGPUPopErrorScopeCallbackInfo callbackInfo);
// Catches errors of one kind from the calls that follow. Others pass on to an enclosing scope with
// the matching filter or else to the uncaptured-error callback, so two kinds need two nested
// scopes.
WGPU_EXPORT void wgpuDevicePushErrorScope(WGPUDevice device, WGPUErrorFilter filter);
WGPU_EXPORT void wgpuDeviceSetLabel(WGPUDevice device, WGPUStringView label);
// Dawn: routes Dawn's own log lines (warnings, driver notes) to the caller.
WGPU_EXPORT void wgpuDeviceSetLoggingCallback(WGPUDevice device,
                                              WGPULoggingCallbackInfo callbackInfo);
// Dawn: raises an error of the given type as if Dawn had found it (tests of error paths).
WGPU_EXPORT void wgpuDeviceInjectError(WGPUDevice device, WGPUErrorType type,
                                       WGPUStringView message);
// Dawn: loses the device with the given reason (tests of device loss).
WGPU_EXPORT void wgpuDeviceForceLoss(WGPUDevice device, WGPUDeviceLostReason type,
                                     WGPUStringView message);
// Dawn: does pending device work; true while more is outstanding.
WGPU_EXPORT WGPUBool wgpuDeviceTick(WGPUDevice device);
WGPU_EXPORT void wgpuDeviceAddRef(WGPUDevice device);
WGPU_EXPORT void wgpuDeviceRelease(WGPUDevice device);

// Completes when the work submitted before this call is finished. Later submissions are not
// covered.
WGPU_EXPORT WGPUFuture wgpuQueueOnSubmittedWorkDone(WGPUQueue queue,
                                                    WGPUQueueWorkDoneCallbackInfo callbackInfo);
WGPU_EXPORT void wgpuQueueSubmit(WGPUQueue queue, size_t commandCount,
                                 WGPUCommandBuffer const* commands);
// Copies the data before returning, so the caller's memory is free at once. The write takes effect
// before later submissions, not between commands already recorded. Offset and size must be
// multiples of 4.
WGPU_EXPORT void wgpuQueueWriteBuffer(WGPUQueue queue, WGPUBuffer buffer, uint64_t bufferOffset,
                                      void const* data, size_t size);
// Works like the buffer write, without a staging buffer of the caller's. dataSize is the whole
// range readable at data, while dataLayout says where the rows lie in it.
WGPU_EXPORT void wgpuQueueWriteTexture(WGPUQueue queue, WGPUTexelCopyTextureInfo const* destination,
                                       void const* data, size_t dataSize,
                                       WGPUTexelCopyBufferLayout const* dataLayout,
                                       WGPUExtent3D const* writeSize);
WGPU_EXPORT void wgpuQueueSetLabel(WGPUQueue queue, WGPUStringView label);
WGPU_EXPORT void wgpuQueueAddRef(WGPUQueue queue);
WGPU_EXPORT void wgpuQueueRelease(WGPUQueue queue);

// Releases the memory without waiting for the last handle. Submitting later commands that use the
// buffer is an error.
WGPU_EXPORT void wgpuBufferDestroy(WGPUBuffer buffer);
// The variant for buffers mapped for reading; wgpuBufferGetMappedRange returns null for those. The
// pointer becomes invalid with wgpuBufferUnmap.
WGPU_EXPORT void const* wgpuBufferGetConstMappedRange(WGPUBuffer buffer, size_t offset,
                                                      size_t size);
WGPU_EXPORT void* wgpuBufferGetMappedRange(WGPUBuffer buffer, size_t offset, size_t size);
WGPU_EXPORT WGPUBufferMapState wgpuBufferGetMapState(WGPUBuffer buffer);
WGPU_EXPORT uint64_t wgpuBufferGetSize(WGPUBuffer buffer);
WGPU_EXPORT WGPUBufferUsage wgpuBufferGetUsage(WGPUBuffer buffer);
// Resolves after the GPU is done with earlier submissions that use the buffer. The offset must be
// a multiple of 8 and the size of 4. Wait for the callback before asking for the range.
WGPU_EXPORT WGPUFuture wgpuBufferMapAsync(WGPUBuffer buffer, WGPUMapMode mode, size_t offset,
                                          size_t size, WGPUBufferMapCallbackInfo callbackInfo);
// Hands the buffer back to the GPU and makes written data visible to it. Required before a
// submission uses the buffer; pointers from the mapped range dangle afterwards.
WGPU_EXPORT void wgpuBufferUnmap(WGPUBuffer buffer);
WGPU_EXPORT void wgpuBufferSetLabel(WGPUBuffer buffer, WGPUStringView label);
WGPU_EXPORT void wgpuBufferAddRef(WGPUBuffer buffer);
WGPU_EXPORT void wgpuBufferRelease(WGPUBuffer buffer);

// A null descriptor gives a view of the whole texture in its own format.
WGPU_EXPORT WGPUTextureView wgpuTextureCreateView(WGPUTexture texture,
                                                  WGPUTextureViewDescriptor const* descriptor);
WGPU_EXPORT void wgpuTextureDestroy(WGPUTexture texture);
WGPU_EXPORT uint32_t wgpuTextureGetDepthOrArrayLayers(WGPUTexture texture);
WGPU_EXPORT WGPUTextureDimension wgpuTextureGetDimension(WGPUTexture texture);
WGPU_EXPORT WGPUTextureFormat wgpuTextureGetFormat(WGPUTexture texture);
WGPU_EXPORT uint32_t wgpuTextureGetHeight(WGPUTexture texture);
WGPU_EXPORT uint32_t wgpuTextureGetMipLevelCount(WGPUTexture texture);
WGPU_EXPORT uint32_t wgpuTextureGetSampleCount(WGPUTexture texture);
WGPU_EXPORT WGPUTextureUsage wgpuTextureGetUsage(WGPUTexture texture);
WGPU_EXPORT uint32_t wgpuTextureGetWidth(WGPUTexture texture);
WGPU_EXPORT void wgpuTextureSetLabel(WGPUTexture texture, WGPUStringView label);
WGPU_EXPORT void wgpuTextureAddRef(WGPUTexture texture);
WGPU_EXPORT void wgpuTextureRelease(WGPUTexture texture);
WGPU_EXPORT void wgpuTextureViewSetLabel(WGPUTextureView textureView, WGPUStringView label);
WGPU_EXPORT void wgpuTextureViewAddRef(WGPUTextureView textureView);
WGPU_EXPORT void wgpuTextureViewRelease(WGPUTextureView textureView);

WGPU_EXPORT void wgpuSamplerSetLabel(WGPUSampler sampler, WGPUStringView label);
WGPU_EXPORT void wgpuSamplerAddRef(WGPUSampler sampler);
WGPU_EXPORT void wgpuSamplerRelease(WGPUSampler sampler);

// Delivers warnings too, so the message list can be non-empty for a module that is valid.
WGPU_EXPORT WGPUFuture wgpuShaderModuleGetCompilationInfo(
    WGPUShaderModule shaderModule, WGPUCompilationInfoCallbackInfo callbackInfo);
WGPU_EXPORT void wgpuShaderModuleSetLabel(WGPUShaderModule shaderModule, WGPUStringView label);
WGPU_EXPORT void wgpuShaderModuleAddRef(WGPUShaderModule shaderModule);
WGPU_EXPORT void wgpuShaderModuleRelease(WGPUShaderModule shaderModule);

WGPU_EXPORT void wgpuBindGroupSetLabel(WGPUBindGroup bindGroup, WGPUStringView label);
WGPU_EXPORT void wgpuBindGroupAddRef(WGPUBindGroup bindGroup);
WGPU_EXPORT void wgpuBindGroupRelease(WGPUBindGroup bindGroup);
WGPU_EXPORT void wgpuBindGroupLayoutSetLabel(WGPUBindGroupLayout bindGroupLayout,
                                             WGPUStringView label);
WGPU_EXPORT void wgpuBindGroupLayoutAddRef(WGPUBindGroupLayout bindGroupLayout);
WGPU_EXPORT void wgpuBindGroupLayoutRelease(WGPUBindGroupLayout bindGroupLayout);
WGPU_EXPORT void wgpuPipelineLayoutSetLabel(WGPUPipelineLayout pipelineLayout,
                                            WGPUStringView label);
WGPU_EXPORT void wgpuPipelineLayoutAddRef(WGPUPipelineLayout pipelineLayout);
WGPU_EXPORT void wgpuPipelineLayoutRelease(WGPUPipelineLayout pipelineLayout);

// Returns a reference that the caller releases. For a pipeline created with a null layout this is
// the way to get a layout its bind groups will accept.
WGPU_EXPORT WGPUBindGroupLayout wgpuRenderPipelineGetBindGroupLayout(
    WGPURenderPipeline renderPipeline, uint32_t groupIndex);
WGPU_EXPORT void wgpuRenderPipelineSetLabel(WGPURenderPipeline renderPipeline,
                                            WGPUStringView label);
WGPU_EXPORT void wgpuRenderPipelineAddRef(WGPURenderPipeline renderPipeline);
WGPU_EXPORT void wgpuRenderPipelineRelease(WGPURenderPipeline renderPipeline);
WGPU_EXPORT WGPUBindGroupLayout wgpuComputePipelineGetBindGroupLayout(
    WGPUComputePipeline computePipeline, uint32_t groupIndex);
WGPU_EXPORT void wgpuComputePipelineSetLabel(WGPUComputePipeline computePipeline,
                                             WGPUStringView label);
WGPU_EXPORT void wgpuComputePipelineAddRef(WGPUComputePipeline computePipeline);
WGPU_EXPORT void wgpuComputePipelineRelease(WGPUComputePipeline computePipeline);

WGPU_EXPORT void wgpuQuerySetDestroy(WGPUQuerySet querySet);
WGPU_EXPORT uint32_t wgpuQuerySetGetCount(WGPUQuerySet querySet);
WGPU_EXPORT WGPUQueryType wgpuQuerySetGetType(WGPUQuerySet querySet);
WGPU_EXPORT void wgpuQuerySetAddRef(WGPUQuerySet querySet);
WGPU_EXPORT void wgpuQuerySetRelease(WGPUQuerySet querySet);

WGPU_EXPORT WGPUComputePassEncoder wgpuCommandEncoderBeginComputePass(
    WGPUCommandEncoder commandEncoder, WGPUComputePassDescriptor const* descriptor);
// Until wgpuRenderPassEncoderEnd the command encoder is locked, so copies and other passes have to
// come before or after the pass.
WGPU_EXPORT WGPURenderPassEncoder wgpuCommandEncoderBeginRenderPass(
    WGPUCommandEncoder commandEncoder, WGPURenderPassDescriptor const* descriptor);
WGPU_EXPORT void wgpuCommandEncoderClearBuffer(WGPUCommandEncoder commandEncoder,
                                               WGPUBuffer buffer, uint64_t offset, uint64_t size);
// Offsets and size must be multiples of 4, and source and destination must be different buffers.
WGPU_EXPORT void wgpuCommandEncoderCopyBufferToBuffer(WGPUCommandEncoder commandEncoder,
                                                      WGPUBuffer source, uint64_t sourceOffset,
                                                      WGPUBuffer destination,
                                                      uint64_t destinationOffset, uint64_t size);
WGPU_EXPORT void wgpuCommandEncoderCopyBufferToTexture(WGPUCommandEncoder commandEncoder,
                                                       WGPUTexelCopyBufferInfo const* source,
                                                       WGPUTexelCopyTextureInfo const* destination,
                                                       WGPUExtent3D const* copySize);
// The usual first step of a readback: copy with rows padded to 256 bytes, submit, map the buffer,
// then skip the padding when reading the rows.
WGPU_EXPORT void wgpuCommandEncoderCopyTextureToBuffer(WGPUCommandEncoder commandEncoder,
                                                       WGPUTexelCopyTextureInfo const* source,
                                                       WGPUTexelCopyBufferInfo const* destination,
                                                       WGPUExtent3D const* copySize);
// Formats must match apart from an sRGB difference; there is no scaling or conversion, which would
// take a render or compute pass.
WGPU_EXPORT void wgpuCommandEncoderCopyTextureToTexture(WGPUCommandEncoder commandEncoder,
                                                        WGPUTexelCopyTextureInfo const* source,
                                                        WGPUTexelCopyTextureInfo const* destination,
                                                        WGPUExtent3D const* copySize);
// Errors made while recording come out here rather than at the faulty command. Open passes must
// have ended and debug groups be balanced.
WGPU_EXPORT WGPUCommandBuffer wgpuCommandEncoderFinish(WGPUCommandEncoder commandEncoder,
                                                       WGPUCommandBufferDescriptor const* descriptor);
WGPU_EXPORT void wgpuCommandEncoderInsertDebugMarker(WGPUCommandEncoder commandEncoder,
                                                     WGPUStringView markerLabel);
WGPU_EXPORT void wgpuCommandEncoderPopDebugGroup(WGPUCommandEncoder commandEncoder);
WGPU_EXPORT void wgpuCommandEncoderPushDebugGroup(WGPUCommandEncoder commandEncoder,
                                                  WGPUStringView groupLabel);
// Writes one 64-bit value per query, so 4 queries take 32 bytes. The destination offset must be a
// multiple of 256.
WGPU_EXPORT void wgpuCommandEncoderResolveQuerySet(WGPUCommandEncoder commandEncoder,
                                                   WGPUQuerySet querySet, uint32_t firstQuery,
                                                   uint32_t queryCount, WGPUBuffer destination,
                                                   uint64_t destinationOffset);
WGPU_EXPORT void wgpuCommandEncoderWriteTimestamp(WGPUCommandEncoder commandEncoder,
                                                  WGPUQuerySet querySet, uint32_t queryIndex);
WGPU_EXPORT void wgpuCommandEncoderSetLabel(WGPUCommandEncoder commandEncoder,
                                            WGPUStringView label);
WGPU_EXPORT void wgpuCommandEncoderAddRef(WGPUCommandEncoder commandEncoder);
WGPU_EXPORT void wgpuCommandEncoderRelease(WGPUCommandEncoder commandEncoder);
WGPU_EXPORT void wgpuCommandBufferSetLabel(WGPUCommandBuffer commandBuffer, WGPUStringView label);
WGPU_EXPORT void wgpuCommandBufferAddRef(WGPUCommandBuffer commandBuffer);
WGPU_EXPORT void wgpuCommandBufferRelease(WGPUCommandBuffer commandBuffer);

// Counts are workgroups, not invocations: 1000 items with a workgroup size of 64 need 16 groups,
// of which the last has 40 items, so the shader must check its bounds. A count of 0 does nothing.
WGPU_EXPORT void wgpuComputePassEncoderDispatchWorkgroups(WGPUComputePassEncoder computePassEncoder,
                                                          uint32_t workgroupCountX,
                                                          uint32_t workgroupCountY,
                                                          uint32_t workgroupCountZ);
// Reads three 32-bit counts (12 bytes) from the buffer, which needs the Indirect usage; the offset
// must be a multiple of 4.
WGPU_EXPORT void wgpuComputePassEncoderDispatchWorkgroupsIndirect(
    WGPUComputePassEncoder computePassEncoder, WGPUBuffer indirectBuffer, uint64_t indirectOffset);
WGPU_EXPORT void wgpuComputePassEncoderEnd(WGPUComputePassEncoder computePassEncoder);
WGPU_EXPORT void wgpuComputePassEncoderInsertDebugMarker(WGPUComputePassEncoder computePassEncoder,
                                                         WGPUStringView markerLabel);
WGPU_EXPORT void wgpuComputePassEncoderPopDebugGroup(WGPUComputePassEncoder computePassEncoder);
WGPU_EXPORT void wgpuComputePassEncoderPushDebugGroup(WGPUComputePassEncoder computePassEncoder,
                                                      WGPUStringView groupLabel);
// The offsets follow the order of binding numbers of the layout entries that have
// hasDynamicOffset, and their count must match exactly. They are added to the offsets stored in
// the group.
WGPU_EXPORT void wgpuComputePassEncoderSetBindGroup(WGPUComputePassEncoder computePassEncoder,
                                                    uint32_t groupIndex, WGPUBindGroup group,
                                                    size_t dynamicOffsetCount,
                                                    uint32_t const* dynamicOffsets);
WGPU_EXPORT void wgpuComputePassEncoderSetPipeline(WGPUComputePassEncoder computePassEncoder,
                                                   WGPUComputePipeline pipeline);
WGPU_EXPORT void wgpuComputePassEncoderSetLabel(WGPUComputePassEncoder computePassEncoder,
                                                WGPUStringView label);
WGPU_EXPORT void wgpuComputePassEncoderAddRef(WGPUComputePassEncoder computePassEncoder);
WGPU_EXPORT void wgpuComputePassEncoderRelease(WGPUComputePassEncoder computePassEncoder);

// Queries cannot be nested, and an index may be used once per pass. A non-zero result means that
// samples passed; it need not be their exact number.
WGPU_EXPORT void wgpuRenderPassEncoderBeginOcclusionQuery(WGPURenderPassEncoder renderPassEncoder,
                                                          uint32_t queryIndex);
WGPU_EXPORT void wgpuRenderPassEncoderDraw(WGPURenderPassEncoder renderPassEncoder,
                                           uint32_t vertexCount, uint32_t instanceCount,
                                           uint32_t firstVertex, uint32_t firstInstance);
// baseVertex is signed and added to each index after it is fetched: index 5 with a base of 100
// reads vertex 105. This lets several meshes share one vertex buffer with indices that start at 0.
WGPU_EXPORT void wgpuRenderPassEncoderDrawIndexed(WGPURenderPassEncoder renderPassEncoder,
                                                  uint32_t indexCount, uint32_t instanceCount,
                                                  uint32_t firstIndex, int32_t baseVertex,
                                                  uint32_t firstInstance);
// Reads five 32-bit values (20 bytes) in the parameter order of wgpuRenderPassEncoderDrawIndexed;
// the non-indexed variant reads four (16 bytes).
WGPU_EXPORT void wgpuRenderPassEncoderDrawIndexedIndirect(WGPURenderPassEncoder renderPassEncoder,
                                                          WGPUBuffer indirectBuffer,
                                                          uint64_t indirectOffset);
WGPU_EXPORT void wgpuRenderPassEncoderDrawIndirect(WGPURenderPassEncoder renderPassEncoder,
                                                   WGPUBuffer indirectBuffer,
                                                   uint64_t indirectOffset);
// Has to be called before the command encoder is used again; the pass encoder then only remains to
// be released.
WGPU_EXPORT void wgpuRenderPassEncoderEnd(WGPURenderPassEncoder renderPassEncoder);
WGPU_EXPORT void wgpuRenderPassEncoderEndOcclusionQuery(WGPURenderPassEncoder renderPassEncoder);
WGPU_EXPORT void wgpuRenderPassEncoderInsertDebugMarker(WGPURenderPassEncoder renderPassEncoder,
                                                        WGPUStringView markerLabel);
WGPU_EXPORT void wgpuRenderPassEncoderPopDebugGroup(WGPURenderPassEncoder renderPassEncoder);
WGPU_EXPORT void wgpuRenderPassEncoderPushDebugGroup(WGPURenderPassEncoder renderPassEncoder,
                                                     WGPUStringView groupLabel);
WGPU_EXPORT void wgpuRenderPassEncoderSetBindGroup(WGPURenderPassEncoder renderPassEncoder,
                                                   uint32_t groupIndex, WGPUBindGroup group,
                                                   size_t dynamicOffsetCount,
                                                   uint32_t const* dynamicOffsets);
// Applies to later draws of this pass. A new pass starts again with zeros.
WGPU_EXPORT void wgpuRenderPassEncoderSetBlendConstant(WGPURenderPassEncoder renderPassEncoder,
                                                       WGPUColor const* color);
// Immediate data of the pipeline layout (Dawn's form: offset and size in bytes).
WGPU_EXPORT void wgpuRenderPassEncoderSetImmediateData(WGPURenderPassEncoder renderPassEncoder,
                                                      uint32_t offset, void const* data, size_t size);
// The offset must be a multiple of the index size, 2 or 4 bytes. For strips the format must equal
// stripIndexFormat of the pipeline.
WGPU_EXPORT void wgpuRenderPassEncoderSetIndexBuffer(WGPURenderPassEncoder renderPassEncoder,
                                                     WGPUBuffer buffer, WGPUIndexFormat format,
                                                     uint64_t offset, uint64_t size);
WGPU_EXPORT void wgpuRenderPassEncoderSetPipeline(WGPURenderPassEncoder renderPassEncoder,
                                                  WGPURenderPipeline pipeline);
// Whole pixels, and the rectangle must lie inside the attachments: on a 640 wide target with x =
// 600 the width can be at most 40. Clamp beforehand, since an excess is an error and is not cut
// off.
WGPU_EXPORT void wgpuRenderPassEncoderSetScissorRect(WGPURenderPassEncoder renderPassEncoder,
                                                     uint32_t x, uint32_t y, uint32_t width,
                                                     uint32_t height);
// The value that the stencil test compares with and that Replace writes; it starts at 0 in each
// pass.
WGPU_EXPORT void wgpuRenderPassEncoderSetStencilReference(WGPURenderPassEncoder renderPassEncoder,
                                                          uint32_t reference);
WGPU_EXPORT void wgpuRenderPassEncoderSetVertexBuffer(WGPURenderPassEncoder renderPassEncoder,
                                                      uint32_t slot, WGPUBuffer buffer,
                                                      uint64_t offset, uint64_t size);
// Maps clip space to this area in floating-point pixels with the origin at the top left. Depth
// bounds must satisfy 0 <= minDepth <= maxDepth <= 1, so reversed depth belongs in the projection,
// not here.
WGPU_EXPORT void wgpuRenderPassEncoderSetViewport(WGPURenderPassEncoder renderPassEncoder, float x,
                                                  float y, float width, float height,
                                                  float minDepth, float maxDepth);
WGPU_EXPORT void wgpuRenderPassEncoderSetLabel(WGPURenderPassEncoder renderPassEncoder,
                                               WGPUStringView label);
WGPU_EXPORT void wgpuRenderPassEncoderAddRef(WGPURenderPassEncoder renderPassEncoder);
WGPU_EXPORT void wgpuRenderPassEncoderRelease(WGPURenderPassEncoder renderPassEncoder);

// Call it before the first wgpuSurfaceGetCurrentTexture and again after a resize or an Outdated
// status. Textures obtained under the old configuration are no longer usable.
WGPU_EXPORT void wgpuSurfaceConfigure(WGPUSurface surface, WGPUSurfaceConfiguration const* config);
WGPU_EXPORT WGPUStatus wgpuSurfaceGetCapabilities(WGPUSurface surface, WGPUAdapter adapter,
                                                  WGPUSurfaceCapabilities* capabilities);
// Can block until the display frees an image, so ask as late in the frame as possible. One texture
// is current until it is presented.
WGPU_EXPORT void wgpuSurfaceGetCurrentTexture(WGPUSurface surface,
                                              WGPUSurfaceTexture* surfaceTexture);
// Shows the current texture, so the commands that draw to it have to be submitted first.
WGPU_EXPORT void wgpuSurfacePresent(WGPUSurface surface);
// Detaches the surface from its device; do this before the window goes away or the device is
// replaced.
WGPU_EXPORT void wgpuSurfaceUnconfigure(WGPUSurface surface);
WGPU_EXPORT void wgpuSurfaceSetLabel(WGPUSurface surface, WGPUStringView label);
WGPU_EXPORT void wgpuSurfaceAddRef(WGPUSurface surface);
WGPU_EXPORT void wgpuSurfaceRelease(WGPUSurface surface);
// Frees the three arrays of a filled struct. It is passed by value, so the caller's pointers
// remain set but must not be used.
WGPU_EXPORT void wgpuSurfaceCapabilitiesFreeMembers(WGPUSurfaceCapabilities surfaceCapabilities);

#ifdef __cplusplus
}  // extern "C"
#endif

#endif  // KVR_WEBGPU_H_
