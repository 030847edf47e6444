// Confirms every enumerator and flag bit of our webgpu.h against what the pinned Dawn does with it.
//
// For each enum type an observer hands Dawn a value and reports the name Dawn associates with it:
// mostly from validation messages ("... (TextureFormat::RGBA8Unorm) ..."), otherwise from
// behaviour (a status Dawn returns in a provoked situation, a pixel read back). An enumerator of
// the header passes when its observer reports its name; one without an observer fails, so a new
// enumerator cannot be added unconfirmed. The few that this machine cannot provoke are listed in
// kUnconfirmable with the reason, and printed.
#include <SDL3/SDL.h>

#include <cstdio>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "tests/nimbus/webgpu/header_tables.h"
#include "tests/nimbus/webgpu/webgpu_enums.h"

namespace nimbus::webgpu::test {
namespace {

// The device, and the window for the surface enums, live as long as the process: the observers
// keep objects of the device in static variables, so a repeated run must find the same device.
// The window outlives the device: Dawn deletes a surface's swap chain only at a later device tick,
// and the driver then still talks to the window's X connection.
struct TProcessDevice {
  ~TProcessDevice() {
    delete TEnumHelpers::sGpu;
    TEnumHelpers::sGpu = nullptr;
    if (TEnumHelpers::sWindow != nullptr) {
      SDL_DestroyWindow(TEnumHelpers::sWindow);
      TEnumHelpers::sWindow = nullptr;
      SDL_Quit();
    }
  }
} gProcessDevice;

class WebGpuEnums : public ::testing::Test, public TEnumHelpers {
 public:
  static void SetUpTestSuite() {
    if (sGpu != nullptr) {
      return;
    }
    std::string error;
    sGpu = TGpu::Create({}, &error).release();
    ASSERT_NE(sGpu, nullptr) << error;
  }
};

// Enumerators no observer can reach here, with the reason.
const std::map<std::string, const char*> kUnconfirmable = {
    {"AdapterType_DiscreteGPU", "only a CPU adapter exists on this machine"},
    {"AdapterType_IntegratedGPU", "only a CPU adapter exists on this machine"},
    {"AdapterType_Unknown", "only a CPU adapter exists on this machine"},
    {"BackendType_D3D11", "no such back end on Linux; Dawn reports only \"No supported adapters\""},
    {"BackendType_D3D12", "no such back end on Linux; Dawn reports only \"No supported adapters\""},
    {"BackendType_Metal", "no such back end on Linux; Dawn reports only \"No supported adapters\""},
    {"BackendType_OpenGL", "under Xvfb Dawn's OpenGL discovery finds nothing and says nothing"},
    {"BackendType_OpenGLES", "under Xvfb Dawn's OpenGL discovery finds nothing and says nothing"},
    {"PowerPreference_Undefined", "Dawn neither validates nor reports the power preference"},
    {"PowerPreference_LowPower", "Dawn neither validates nor reports the power preference"},
    {"PowerPreference_HighPerformance", "Dawn neither validates nor reports the power preference"},
    {"ErrorType_Internal", "no internal error can be provoked (InjectError refuses it)"},
    {"ErrorType_Unknown", "no unknown error can be provoked"},
    {"DeviceLostReason_Unknown", "no loss of unknown cause can be provoked"},
    {"DeviceLostReason_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"RequestAdapterStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"RequestAdapterStatus_Error", "Dawn accepts every option combination tried"},
    {"RequestDeviceStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"MapAsyncStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"PopErrorScopeStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"QueueWorkDoneStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"QueueWorkDoneStatus_Error", "no failing submission can be provoked"},
    {"CompilationInfoRequestStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"CreatePipelineAsyncStatus_CallbackCancelled", "needs an instance dropped with callbacks pending"},
    {"CreatePipelineAsyncStatus_InternalError", "no internal error can be provoked"},
    {"CompilationMessageType_Info", "the shader compiler emits no info messages"},
    {"LoggingType_Verbose", "no Dawn log line of this level can be provoked through a device"},
    {"LoggingType_Info", "no Dawn log line of this level can be provoked through a device"},
    {"LoggingType_Warning", "no Dawn log line of this level can be provoked through a device"},
    {"LoggingType_Error", "no Dawn log line of this level can be provoked through a device"},
    {"SurfaceGetCurrentTextureStatus_SuccessSuboptimal", "Xvfb surfaces are always optimal"},
    {"PresentMode_Fifo", "the X11 surface accepts all four modes; Dawn names only refused ones"},
    {"PresentMode_FifoRelaxed", "the X11 surface accepts all four modes; Dawn names only refused ones"},
    {"PresentMode_Immediate", "the X11 surface accepts all four modes; Dawn names only refused ones"},
    {"PresentMode_Mailbox", "the X11 surface accepts all four modes; Dawn names only refused ones"},
    {"CompositeAlphaMode_Auto", "accepted by the X11 surface; Dawn names only refused modes"},
    {"CompositeAlphaMode_Opaque", "accepted by the X11 surface; Dawn names only refused modes"},
    {"CompositeAlphaMode_Inherit", "accepted by the X11 surface; Dawn names only refused modes"},
    {"SurfaceGetCurrentTextureStatus_Timeout", "Xvfb surfaces never time out"},
    {"SurfaceGetCurrentTextureStatus_Outdated", "Xvfb surfaces never go out of date"},
    {"SurfaceGetCurrentTextureStatus_Lost", "Xvfb surfaces are never lost"},
};

// What an `Undefined` input stands for: Dawn substitutes the default before it reports a value.
const std::map<std::string, std::string> kUndefinedMeans = {
    {"TextureDimension", "2D"},     {"TextureAspect", "All"},    {"FilterMode", "Nearest"},
    {"MipmapFilterMode", "Nearest"}, {"StencilOperation", "Keep"}, {"BlendFactor", "One"},
    {"BlendOperation", "Add"},       {"VertexStepMode", "Vertex"}, {"FeatureLevel", "Core"},
    {"CullMode", "None"},            {"FrontFace", "CCW"},         {"AddressMode", "ClampToEdge"},
};

TEST_F(WebGpuEnums, EveryEnumeratorIsConfirmedByDawn) {
  // A window for the surface enums.
  if (sWindow == nullptr) {
    ASSERT_TRUE(SDL_Init(SDL_INIT_VIDEO)) << SDL_GetError();
    sWindow = SDL_CreateWindow("webgpu enums", 64, 64, 0);
    ASSERT_NE(sWindow, nullptr) << SDL_GetError();
  }
  SDL_PropertiesID props = SDL_GetWindowProperties(sWindow);
  WGPUSurfaceSourceXlibWindow source = {};
  source.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
  source.display = SDL_GetPointerProperty(props, SDL_PROP_WINDOW_X11_DISPLAY_POINTER, nullptr);
  source.window =
      static_cast<uint64_t>(SDL_GetNumberProperty(props, SDL_PROP_WINDOW_X11_WINDOW_NUMBER, 0));
  WGPUSurfaceDescriptor surfaceDesc = {};
  surfaceDesc.nextInChain = &source.chain;
  WGPUSurface surface = wgpuInstanceCreateSurface(Gpu().instance(), &surfaceDesc);
  ASSERT_NE(surface, nullptr);

  std::map<std::string, TObserver> observers = InputObservers();
  observers.merge(FlagAndBehaviourObservers());
  for (auto& [type, observer] : FeatureObservers(Gpu())) {
    observers[type] = observer;
  }
  const TSeen seen = ObserveStatuses(Gpu(), surface);
  wgpuSurfaceRelease(surface);

  // Flag bits of each type, for the structural None/All checks.
  std::map<std::string, uint64_t> namedBits;
  for (const HeaderEnumerator& e : HeaderEnumerators()) {
    if (e.flag && std::string(e.name) != "None" && std::string(e.name) != "All") {
      namedBits[e.type] |= e.value;
    }
  }

  size_t confirmed = 0;
  size_t unconfirmable = 0;
  std::set<std::string> types;
  for (const HeaderEnumerator& e : HeaderEnumerators()) {
    types.insert(e.type);
    const std::string key = std::string(e.type) + "_" + e.name;
    const std::string name = e.name;
    std::string expected = name;
    if (name == "Undefined" && kUndefinedMeans.count(e.type)) {
      expected = kUndefinedMeans.at(e.type);
    }
    std::string observed;
    if (e.flag && name == "None") {
      observed = e.value == 0 ? "None" : "";  // the empty set, by definition
    } else if (e.flag && name == "All") {
      observed = e.value == namedBits[e.type] ? "All" : "";
    } else if (auto s = seen.find(e.type); s != seen.end() && s->second.count(e.value)) {
      observed = s->second.at(e.value);
    } else if (auto o = observers.find(e.type); o != observers.end()) {
      observed = o->second(e.value);
    }
    if (observed == expected) {
      ++confirmed;
      continue;
    }
    if (auto reason = kUnconfirmable.find(key); reason != kUnconfirmable.end() && observed.empty()) {
      ++unconfirmable;
      std::printf("unconfirmed: WGPU%s = 0x%llx (%s)\n", key.c_str(),
                  static_cast<unsigned long long>(e.value), reason->second);
      continue;
    }
    ADD_FAILURE() << "WGPU" << key << " = 0x" << std::hex << e.value << ": expected Dawn to "
                  << "report \"" << expected << "\", it reported \"" << observed << "\""
                  << (observers.count(e.type) || seen.count(e.type)
                          ? ""
                          : " (no confirmation exists for this enum type)");
  }
  std::printf("%zu enumerators and flag bits of %zu types: %zu confirmed, %zu unconfirmable\n",
              HeaderEnumerators().size(), types.size(), confirmed, unconfirmable);
  EXPECT_TRUE(Gpu().LostCount() == 0) << "the test device was lost";
}

}  // namespace
}  // namespace nimbus::webgpu::test
