// The replacement registry: which registration is current, how runtime keys resolve, what lookups
// ask of the load side, failed loads, refusals, removal and clearing, and calls made from inside a
// reader callback.
#include <webgpu/webgpu.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "nimbus/texture_replacement/content_key.h"
#include "nimbus/texture_replacement/dump.h"
#include "nimbus/texture_replacement/lookup.h"
#include "nimbus/texture_replacement/registrations.h"
#include "tests/nimbus/texture_replacement/texture_test_support.h"
#include "tests/nimbus/texture_replacement/registry_fixture.h"
#include "tests/platform/test_support.h"

namespace {

using namespace nimbus::texture_replacement;
using namespace texture_replacement_test;
using platform::test::fresh_test_folder;

// Bytes shared by the raw registrations: the first four are set and the other 60 are zero. At
// namespace scope they outlive each test, so a pointer to them stays good however long a
// registration keeps it. The recording side notes only the registration id of an upload, so no
// test depends on the values.
const uint8_t kTexels[64] = {1, 2, 3, 4};

// The byte size stays at 64 whatever size and format are passed. The defaults, 8 x 8 and format 6,
// match those of content_key, though a test may register the image under a key of another size or
// format.
RawImage raw_image(uint32_t size = 8, uint32_t format = 6) {
  return {kTexels, sizeof kTexels, size, size, 1, format, "raw"};
}

// Turns a miss into 0, the id that a refused registration also carries, so a test can compare the
// result with an expected id without first asking whether there is one.
uint64_t id_of(const LookupResult& r) { return r ? r->id : 0; }
// The registration a result's texture was made from (0: no texture).
uint64_t texture_tag(const LookupResult& r) { return r && r->texture ? r->texture->width : 0; }

// ---- The current registration -------------------------------------------------------------------

TEST_F(RegistryTest, HighestPriorityThenLatestIsCurrent) {
  // current and afterRemovingCurrent are positions in priorities, and SIZE_MAX means that no
  // registration is left. For {2, 9, 2, 2} the 9 at position 1 wins; once it is removed three
  // equal priorities remain, and the latest of them, position 3, takes over.
  struct Case {
    const char* name;
    std::vector<int32_t> priorities;  // in registration order
    size_t current;                   // index into priorities
    size_t afterRemovingCurrent;
  };
  const Case cases[] = {
      {"higher priority registered first", {7, 5}, 0, 1},
      {"higher priority registered last", {5, 7}, 1, 0},
      {"equal priorities: the later one", {3, 3}, 1, 0},
      {"signed comparison", {-1, 0, -5}, 1, 0},
      {"one higher among equals", {2, 9, 2, 2}, 1, 3},
      {"single registration", {4}, 0, SIZE_MAX},
  };
  // The cases run once per kind of key, because static ids and content keys are looked up through
  // different functions but have to follow the same ranking.
  for (const bool staticKey : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (staticKey ? " (static key)" : " (content key)"));
      // The cases share one SetUp and reuse the same keys, so registrations left over from the
      // case before would take part in the ranking.
      clear();
      const TextureKey content = content_key(0x51);
      const ReplacementKey key = staticKey ? ReplacementKey{uint64_t{0x8000}} : ReplacementKey{content};
      const GXTextureObject texture = texture_at(0x8000);
      // Address 0x8000 serves as the static id of this texture, which is why the static key above
      // holds the same number. The content lookup gets its key passed in and needs no readable
      // texels.
      const auto lookup = [&] {
        return staticKey ? find_for_static_texture(texture) : find_for_palette_texture(texture, content);
      };
      std::vector<RegistrationHandle> handles;
      for (const int32_t p : c.priorities) handles.push_back(register_memory(key, raw_image(), p));
      for (const RegistrationHandle& h : handles) ASSERT_NE(h.id, 0u);

      const LookupResult first = lookup();
      ASSERT_TRUE(first.has_value());
      EXPECT_EQ(first->id, handles[c.current].id);
      // The id says which registration the lookup chose, the tag which one the texture was made
      // from. Checking both catches a texture of one registration being returned under the id of
      // another.
      EXPECT_EQ(texture_tag(first), handles[c.current].id);
      EXPECT_EQ(texture_tag(lookup()), handles[c.current].id) << "the loaded texture is served again";

      // Empties the record, so that the drops counted below come from unregister alone and not
      // from the registrations and lookups before it.
      take_side_calls();
      unregister(handles[c.current]);
      const SideCalls calls = take_side_calls();
      EXPECT_EQ(std::count(calls.dropped.begin(), calls.dropped.end(), key), 1) << "the key's texture is dropped";
      const LookupResult after = lookup();
      if (c.afterRemovingCurrent == SIZE_MAX) {
        EXPECT_FALSE(after.has_value());
        continue;
      }
      ASSERT_TRUE(after.has_value());
      EXPECT_EQ(after->id, handles[c.afterRemovingCurrent].id);
      EXPECT_EQ(texture_tag(after), handles[c.afterRemovingCurrent].id) << "made again from the new current one";
    }
  }
}

// Follows one key while its registrations change. a and b both have priority 0, so b wins by being
// later, and the texture already loaded for a must then no longer be served. lower, at -1, comes
// later than a and still must not displace it.
TEST_F(RegistryTest, ANewerCurrentRegistrationReplacesTheLoadedTexture) {
  const TextureKey k = content_key(0x52);
  const GXTextureObject texture = texture_at(0x10);
  const RegistrationHandle a = register_memory(ReplacementKey{k}, raw_image(), 0);
  EXPECT_EQ(texture_tag(find_for_palette_texture(texture, k)), a.id);
  const RegistrationHandle lower = register_memory(ReplacementKey{k}, raw_image(), -1);
  EXPECT_EQ(texture_tag(find_for_palette_texture(texture, k)), a.id) << "a lower priority changes nothing";
  const RegistrationHandle b = register_memory(ReplacementKey{k}, raw_image(), 0);
  EXPECT_EQ(texture_tag(find_for_palette_texture(texture, k)), b.id);
  // Removing one that is not current still drops the key's texture; the current one is made again.
  take_side_calls();
  unregister(lower);
  EXPECT_EQ(texture_tag(find_for_palette_texture(texture, k)), b.id);
  EXPECT_EQ(take_side_calls().rawUploads, std::vector<uint64_t>{b.id});
}

// ---- Resolving runtime keys ---------------------------------------------------------------------

TEST_F(RegistryTest, RuntimeKeysResolveExactThenAnyPaletteThenAnyTexture) {
  // Three hashes that differ from each other, so that a match on the texture part can be told from
  // a match on the palette part. The paletted keys below use format 9 and the plain ones format 6.
  constexpr uint64_t kTex = 0x1111, kPal = 0x2222, kOtherPal = 0x3333;
  const TextureKey exact = content_key(kTex, 9, 8, true, kPal);
  const TextureKey anyPalette = content_key(kTex, 9, 8, true, kAnyPalette);
  const TextureKey anyTexture = content_key(kAnyTexture, 9, 8, true, kPal);
  const TextureKey both = content_key(kAnyTexture, 9, 8, true, kAnyPalette);
  const TextureKey plain = content_key(kTex, 6);
  const TextureKey plainAnyTexture = content_key(kAnyTexture, 6);
  const TextureKey otherPalette = content_key(kTex, 9, 8, true, kOtherPal);
  const TextureKey otherTexture = content_key(0x4444, 9, 8, true, kPal);
  // expected is the registered key that has to answer the query, or nullopt for a miss.
  struct Case {
    const char* name;
    std::vector<TextureKey> registered;
    TextureKey query;
    std::optional<TextureKey> expected;
  };
  // Take the query with texture 0x1111 and palette 0x2222. It is tried as it stands, then with the
  // palette replaced by kAnyPalette, then with the texture replaced by kAnyTexture and the palette
  // kept. A query with palette 0x3333 therefore misses a registration for any texture with palette
  // 0x2222. The two wildcards are not combined, and size and format have to match in all of these
  // steps.
  const Case cases[] = {
      {"exact beats any palette", {anyPalette, exact}, exact, exact},
      {"exact beats any texture", {anyTexture, exact}, exact, exact},
      {"any palette beats any texture", {anyTexture, anyPalette}, exact, anyPalette},
      {"any palette serves every palette", {anyPalette}, otherPalette, anyPalette},
      {"any texture needs the same palette", {anyTexture}, otherTexture, anyTexture},
      {"any texture with another palette", {anyTexture}, otherPalette, std::nullopt},
      {"both wildcards are never the answer", {both}, exact, std::nullopt},
      {"a key without palette skips the palette wildcard", {content_key(kTex, 6, 8, false, kAnyPalette)}, plain,
       std::nullopt},
      {"a key without palette finds any texture", {plainAnyTexture}, plain, plainAnyTexture},
      {"any texture of another format", {plainAnyTexture}, content_key(kTex, 5), std::nullopt},
      {"any texture of another size", {plainAnyTexture}, content_key(kTex, 6, 16), std::nullopt},
      {"nothing registered", {}, exact, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    // Stays 0 when no answer is expected, which is what id_of gives for a miss, so one comparison
    // at the end covers hits and misses.
    uint64_t expectedId = 0;
    for (const TextureKey& k : c.registered) {
      const RegistrationHandle h = register_memory(ReplacementKey{k}, raw_image(), 0);
      ASSERT_NE(h.id, 0u);
      if (c.expected && k == *c.expected) expectedId = h.id;
    }
    {
      // resolve_key is called directly here, with the registry mutex held around it. The block
      // ends before find_for_palette_texture, which is called without the lock.
      std::lock_guard lock(replacement_state().registryMutex);
      const std::optional<ReplacementKey> resolved = resolve_key(c.query);
      ASSERT_EQ(resolved.has_value(), c.expected.has_value());
      if (c.expected) {
        EXPECT_TRUE(*resolved == ReplacementKey{*c.expected});
      }
    }
    EXPECT_EQ(id_of(find_for_palette_texture(texture_at(0x20), c.query)), expectedId);
  }
}

// ---- File registrations: previews, full loads, failed loads -------------------------------------

void set_preview(const RegistrationHandle& h, uint32_t format, uint32_t w, uint32_t hgt, bool full) {
  // Puts a preview straight into the registration, since the recording side notes a preview
  // request but never delivers one. Only format, size and level count are filled in, as the
  // recording create_gpu_texture ignores the image. full says whether the preview is already the
  // whole texture, in which case a lookup needs no further load.
  std::lock_guard lock(replacement_state().registryMutex);
  Registration* r = find_registration(h.key, h.id);
  ASSERT_NE(r, nullptr);
  nimbus::gfx::TextureImage image;
  image.format = format;
  image.width = w;
  image.height = hgt;
  image.mipCount = 1;
  r->preview = std::move(image);
  r->previewFull = full;
}

// Enters the id among the failed ones, as if its load had been tried without success. Later
// lookups must then stop asking for the full load but may still use a preview.
void mark_failed(uint64_t id) {
  std::lock_guard lock(replacement_state().registryMutex);
  replacement_state().failedIds.insert(id);
}

// A reader that fails each read. register_file refuses a null callback, so tests that look only at
// the registry's bookkeeping need some function to pass; the recording side itself never calls it.
bool never_serves(void*, const char*, std::vector<uint8_t>&) { return false; }

// Declares compressed formats supported for as long as the object lives, without asking a GPU
// device. The destructor takes the setting back so that it does not reach later tests, also when
// an ASSERT leaves the test early. Copying is deleted because the end of a copy would clear the
// setting while the first object still needs it.
struct CompressedFormats {
  CompressedFormats() { set_compressed_format_support(true, true); }
  ~CompressedFormats() { clear_compressed_format_support(); }
  CompressedFormats(const CompressedFormats&) = delete;
  CompressedFormats& operator=(const CompressedFormats&) = delete;
};

TEST_F(RegistryTest, FileLookupsUseThePreviewAndRequestTheFullLoad) {
  const CompressedFormats formats;
  // Partial is a 16 x 16 preview of the 32 x 32 texture and Full is all of it. Misaligned is a BC1
  // preview 30 texels wide: BC1 stores blocks of 4 x 4, and 30 is 7 blocks and 2 texels over.
  enum class Preview { None, Partial, Full, Misaligned };
  struct Case {
    const char* name;
    Preview preview;
    bool failed;
    bool texture;       // the lookup returns one
    bool fullLoad;      // a full load is requested
    int put;            // -1 nothing put, 0 incomplete, 1 complete
    bool warns;         // the alignment warning
  };
  // The table separates what can be shown now from what is still wanted. Small levels are put as
  // incomplete and the full load is requested; after a failed load they are still shown, but
  // nothing more is requested. A whole preview is put as complete and ends the matter. A
  // misaligned one is not used: it leaves a warning, no texture and a request for the full load.
  const Case cases[] = {
      {"no preview yet", Preview::None, false, false, true, -1, false},
      {"no preview, load failed", Preview::None, true, false, false, -1, false},
      {"small levels", Preview::Partial, false, true, true, 0, false},
      {"small levels, load failed", Preview::Partial, true, true, false, 0, false},
      {"whole texture", Preview::Full, false, true, false, 1, false},
      {"misaligned preview", Preview::Misaligned, false, false, true, -1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    LogCapture log;
    // The folder is ignored and the last part gives the key: 32 x 32, hash 0xaa, format 14. The
    // key is read back from the handle below, so the lookup uses just what the parser produced.
    const RegistrationHandle h = register_file("pack/tex1_32x32_00000000000000aa_14.dds", {&never_serves, nullptr}, 0);
    ASSERT_NE(h.id, 0u);
    const TextureKey k = std::get<TextureKey>(h.key.value);
    if (c.preview == Preview::Partial) set_preview(h, WGPUTextureFormat_RGBA8Unorm, 16, 16, false);
    if (c.preview == Preview::Full) set_preview(h, WGPUTextureFormat_RGBA8Unorm, 32, 32, true);
    if (c.preview == Preview::Misaligned) set_preview(h, WGPUTextureFormat_BC1RGBAUnorm, 30, 32, false);
    if (c.failed) mark_failed(h.id);
    // Registering has already queued a preview load and may have logged. Both records are emptied
    // so that the checks below see the effects of the lookup alone.
    take_side_calls();
    log.take();

    const LookupResult r = find_for_palette_texture(texture_at(0x30), k);
    // A result without a texture is not a miss. It says that a registration applies but has
    // nothing to show yet, or that its load failed, and it still carries the id.
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->id, h.id);
    EXPECT_EQ(r->texture != nullptr, c.texture);
    SideCalls calls = take_side_calls();
    EXPECT_EQ(calls.fullLoads, c.fullLoad ? std::vector<uint64_t>{h.id} : std::vector<uint64_t>{});
    if (c.put < 0) {
      EXPECT_TRUE(calls.puts.empty());
    } else {
      ASSERT_EQ(calls.puts.size(), 1u);
      EXPECT_EQ(calls.puts[0], (std::pair<uint64_t, bool>{h.id, c.put == 1}));
    }
    const auto lines = log.take();
    EXPECT_EQ(!lines.empty(), c.warns) << LogCapture::joined(lines);

    // The second lookup serves what the first made; an incomplete texture keeps its load wanted.
    const LookupResult again = find_for_palette_texture(texture_at(0x30), k);
    ASSERT_TRUE(again.has_value());
    // The same pointer shows that the texture was reused and not made again with equal contents;
    // the cases without a texture compare null with null.
    EXPECT_EQ(again->texture, r->texture);
    calls = take_side_calls();
    EXPECT_TRUE(calls.created.empty()) << "not made twice";
    // The record was emptied between the two lookups, so one id here means that the second lookup
    // asked again. Repeated requests reach the load side as they are; the registry does not hold
    // them back while a load is outstanding.
    EXPECT_EQ(calls.fullLoads, c.fullLoad ? std::vector<uint64_t>{h.id} : std::vector<uint64_t>{});
  }
}

// A raw upload that fails is remembered by registration id, so a texture drawn in each frame does
// not repeat it. Three lookups lead to one upload, and all three return the registration with a
// null texture. Registering again gives a new id, which has no failure against it.
TEST_F(RegistryTest, FailedRawUploadsAreNotRetriedUntilRegisteredAgain) {
  const ReplacementKey key{uint64_t{0x9000}};
  const GXTextureObject texture = texture_at(0x9000);
  side_calls().rawUploadSucceeds = false;
  const RegistrationHandle h = register_memory(key, raw_image(), 0);
  for (int i = 0; i < 3; ++i) {
    const LookupResult r = find_for_static_texture(texture);
    ASSERT_TRUE(r.has_value());
    EXPECT_EQ(r->id, h.id);
    EXPECT_EQ(r->texture, nullptr);
  }
  EXPECT_EQ(take_side_calls().rawUploads, std::vector<uint64_t>{h.id}) << "tried once";
  unregister(h);
  {
    std::lock_guard lock(replacement_state().registryMutex);
    EXPECT_FALSE(replacement_state().failedIds.contains(h.id)) << "forgotten with its registration";
  }
  // take_side_calls carries this switch over when it empties the record, so uploads would go on
  // failing if it were not set back here.
  side_calls().rawUploadSucceeds = true;
  const RegistrationHandle again = register_memory(key, raw_image(), 0);
  EXPECT_EQ(texture_tag(find_for_static_texture(texture)), again.id);
}

// ---- Registering: names and refusals ------------------------------------------------------------

TEST_F(RegistryTest, RegisterFileParsesOnlyTheLastPartOfTheName) {
  // A key of nullopt means that register_file has to refuse the name.
  struct Case {
    const char* name;
    bool callback;
    std::optional<TextureKey> key;
  };
  // The name after the last '/' is the part that gets parsed, so dots in a folder name do no harm,
  // and _m and _arb leave the key as it is. A backslash does not separate folders: the whole of
  // a\b\tex1_8x8_00ff_6.dds counts as the file name and does not parse. A trailing '/' leaves an
  // empty name. The last case has a good name and is refused for its null callback.
  const Case cases[] = {
      {"tex1_8x8_00ff_6.dds", true, content_key(0xff)},
      {"a/b.c/tex1_8x8_00ff_6.png", true, content_key(0xff)},
      {"/tex1_8x8_m_00ff_6_arb.dds", true, content_key(0xff)},
      {"a\\b\\tex1_8x8_00ff_6.dds", true, std::nullopt},
      {"tex1_8x8_00ff_6.dds/", true, std::nullopt},
      {"a/notes.dds", true, std::nullopt},
      {"tex1_8x8_00ff_6.dds", false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    // clear requests a reset of its own. Reading the counter here discards it, so the count below
    // belongs to register_file.
    resets();
    const RegistrationHandle h = register_file(c.name, {c.callback ? &never_serves : nullptr, nullptr}, 0);
    EXPECT_EQ(h.id != 0, c.key.has_value());
    EXPECT_EQ(has_replacements(), c.key.has_value());
    EXPECT_EQ(resets(), c.key ? 1u : 0u);
    if (!c.key) {
      // A refused registration returns id 0 with static key 0, a key that register_memory refuses
      // as well, so such a handle matches no registration.
      EXPECT_TRUE(h.key == ReplacementKey{uint64_t{0}});
      EXPECT_TRUE(take_side_calls().previewLoads.empty());
      continue;
    }
    EXPECT_TRUE(h.key == ReplacementKey{*c.key});
    // Held to the end of the iteration because r points into the registry. take_side_calls uses a
    // different mutex, so calling it under this lock is fine.
    std::lock_guard lock(replacement_state().registryMutex);
    const Registration* r = find_registration(h.key, h.id);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->kind, RegistrationKind::VirtualFile);
    EXPECT_EQ(r->virtualName, c.name);
    // Without a '/' rfind returns npos, and adding 1 wraps it round to 0, so substr then gives the
    // whole name.
    const std::string fileName = std::string(c.name).substr(std::string(c.name).rfind('/') + 1);
    EXPECT_EQ(r->label, "TextureReplacement " + fileName);
    EXPECT_NE(r->readGate, nullptr);
    // A file's preview is queued at registration, before any lookup asks for it; raw memory, by
    // contrast, waits for its first use.
    EXPECT_EQ(take_side_calls().previewLoads, std::vector<uint64_t>{h.id});
  }
}

TEST_F(RegistryTest, RegisterMemoryRefusesEmptyDescriptorsAndTheNullId) {
  struct Case {
    const char* name;
    ReplacementKey key;
    RawImage image;
    bool accepted;
  };
  const ReplacementKey address{uint64_t{0x40}};
  // Changes one field of an otherwise valid image, so that a refused case can be refused for that
  // field alone.
  const auto with = [](auto change) {
    RawImage i = raw_image();
    change(i);
    return i;
  };
  // Format 0 is accepted, so a zero is not an error in each field. Static key 0 is refused because
  // it is the null id, the one that a texture without image data would have.
  const Case cases[] = {
      {"static key", address, raw_image(), true},
      {"content key", ReplacementKey{content_key(1)}, raw_image(), true},
      {"format 0", address, with([](RawImage& i) { i.format = 0; }), true},
      {"static key 0", ReplacementKey{uint64_t{0}}, raw_image(), false},
      {"width 0", address, with([](RawImage& i) { i.width = 0; }), false},
      {"height 0", address, with([](RawImage& i) { i.height = 0; }), false},
      {"no levels", address, with([](RawImage& i) { i.mipCount = 0; }), false},
      {"no bytes", address, with([](RawImage& i) { i.size = 0; }), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    resets();
    const RegistrationHandle h = register_memory(c.key, c.image, 0);
    EXPECT_EQ(h.id != 0, c.accepted);
    EXPECT_EQ(resets(), c.accepted ? 1u : 0u);
    // Taken after the registration and released at the end of the iteration, before the next case
    // calls clear.
    std::lock_guard lock(replacement_state().registryMutex);
    EXPECT_EQ(replacement_state().registrations.size(), c.accepted ? 1u : 0u);
    // contentKeyCount leaves registrations under static ids out, so the static cases add to
    // registrations but not to this count.
    EXPECT_EQ(replacement_state().contentKeyCount, c.accepted && c.key.is_content_key() ? 1u : 0u);
    EXPECT_TRUE(take_side_calls().previewLoads.empty()) << "raw data is uploaded on first use";
  }
}

// ---- Removing -----------------------------------------------------------------------------------

TEST_F(RegistryTest, RemovalRequestsOneResetOnlyWhenSomethingWent) {
  const ReplacementKey a{content_key(0xa)};
  const ReplacementKey b{content_key(0xb)};
  const RegistrationHandle a1 = register_memory(a, raw_image(), 0);
  const RegistrationHandle a2 = register_memory(a, raw_image(), 0);
  const RegistrationHandle b1 = register_memory(b, raw_image(), 0);
  const RegistrationHandle gone = register_memory(b, raw_image(), 0);
  unregister(gone);
  // Discards the resets caused by the registrations above and by removing gone. Three
  // registrations remain: a1 and a2 under a, and b1 under b.
  resets();
  struct Step {
    const char* name;
    std::function<void()> run;
    uint64_t resets;
    uint32_t contentKeys;  // afterwards
  };
  // The steps build on each other, so their order matters. The first three remove nothing and the
  // count stays at 3; an id is found only together with its own key. Removing a1, b1 and the stale
  // gone in one call takes two away with a single reset and leaves a2. Key b is then empty, so
  // removing it requests nothing, while key a still holds a2. clear requests a reset even when
  // there is nothing left.
  const Step steps[] = {
      {"an empty handle", [] { unregister(RegistrationHandle{}); }, 0, 3},
      {"a handle already removed", [&] { unregister(gone); }, 0, 3},
      {"a handle with the wrong key", [&] { unregister({a1.id, b}); }, 0, 3},
      {"two at once", [&] { unregister_all({a1, b1, gone}); }, 1, 1},
      {"the same two again", [&] { unregister_all({a1, b1}); }, 0, 1},
      {"a key without registrations", [&] { unregister_key(b); }, 0, 1},
      {"the last key", [&] { unregister_key(a); }, 1, 0},
      {"clear, always", [] { clear(); }, 1, 0},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.run();
    EXPECT_EQ(resets(), s.resets);
    std::lock_guard lock(replacement_state().registryMutex);
    // This counts registrations and not distinct keys: it starts at 3 with two keys in use.
    EXPECT_EQ(replacement_state().contentKeyCount, s.contentKeys);
  }
  EXPECT_FALSE(has_replacements());
  // a2 goes only through unregister_key(a), never by its handle; the cast marks the variable as
  // used.
  static_cast<void>(a2);
}

// Both names lead to the same key, since the folder is ignored, so one registration can be removed
// while the key stays in use. Removing it has to cancel its own jobs and gate and leave the other
// one alone; the key's entry goes with its last registration.
TEST_F(RegistryTest, RemovingCancelsJobsGatesAndEraseEmptyKeys) {
  const RegistrationHandle file = register_file("tex1_8x8_0c_6.dds", {&never_serves, nullptr}, 0);
  const RegistrationHandle other = register_file("x/tex1_8x8_0c_6.dds", {&never_serves, nullptr}, 0);
  // A shared reference taken before the removal, so the gate can still be examined after its
  // registration is gone. A worker in the middle of a read relies on the same sharing.
  std::shared_ptr<VirtualReadState> gate;
  {
    std::lock_guard lock(replacement_state().registryMutex);
    gate = find_registration(file.key, file.id)->readGate;
  }
  take_side_calls();
  unregister(file);
  SideCalls calls = take_side_calls();
  EXPECT_EQ(calls.cancelled, std::vector<uint64_t>{file.id});
  EXPECT_TRUE(gate->cancelled);
  std::vector<uint8_t> buffer;
  EXPECT_FALSE(read_virtual(gate, {&never_serves, nullptr}, "tex1_8x8_0c_6.dds", buffer)) << "no read starts";
  EXPECT_TRUE(find_for_palette_texture(texture_at(1), std::get<TextureKey>(file.key.value)).has_value())
      << "the other registration of the key remains";
  unregister(other);
  EXPECT_FALSE(find_for_palette_texture(texture_at(1), std::get<TextureKey>(file.key.value)).has_value());
  std::lock_guard lock(replacement_state().registryMutex);
  EXPECT_TRUE(replacement_state().registrations.empty());
}

TEST_F(RegistryTest, ClearEmptiesEverythingButKeepsCounting) {
  const RegistrationHandle first = register_memory(ReplacementKey{content_key(7)}, raw_image(), 0);
  EXPECT_TRUE(find_for_palette_texture(texture_at(1), content_key(7)).has_value());
  {
    // Fills by hand what a short test does not reach by itself. The recording put_loaded maintains
    // only the entries, so count and bytes are set here to give clear something to bring back to
    // zero.
    std::lock_guard lock(replacement_state().registryMutex);
    auto& s = replacement_state();
    s.failedIds.insert(99);
    s.reportedKeys.insert(content_key(8));
    EXPECT_EQ(s.loaded.entries.size(), 1u);
    s.loaded.count = 1;
    s.loaded.bytes = 256;
  }
  clear();
  {
    std::lock_guard lock(replacement_state().registryMutex);
    const auto& s = replacement_state();
    EXPECT_TRUE(s.registrations.empty());
    EXPECT_TRUE(s.loaded.entries.empty());
    EXPECT_TRUE(s.loaded.recency.empty());
    EXPECT_EQ(s.loaded.count, 0u);
    EXPECT_EQ(s.loaded.bytes, 0u);
    EXPECT_TRUE(s.failedIds.empty());
    EXPECT_TRUE(s.reportedKeys.empty());
    EXPECT_EQ(s.contentKeyCount, 0u);
  }
  clear();  // an empty registry stays empty
  const RegistrationHandle next = register_memory(ReplacementKey{content_key(7)}, raw_image(), 0);
  // Ids go on rising across clear. If they started again, a handle kept from before could name a
  // newer registration with the same key and remove it.
  EXPECT_GT(next.id, first.id);
  std::lock_guard lock(replacement_state().registryMutex);
  // The sequence number goes on as well, and is not started over for the first registration after
  // clear.
  EXPECT_GT(find_registration(next.key, next.id)->sequence, 1u);
}

// shutdown does all that clear does and also stops the workers, but it is not final: registering
// and looking up must work again without a separate start.
TEST_F(RegistryTest, ShutdownClearsAndStopsTheWorkersAndTheRegistryWorksAfterwards) {
  register_file("tex1_8x8_0d_6.dds", {&never_serves, nullptr}, 0);
  take_side_calls();
  shutdown();
  EXPECT_EQ(take_side_calls().stops, 1u);
  EXPECT_FALSE(has_replacements());
  const RegistrationHandle h = register_file("tex1_8x8_0d_6.dds", {&never_serves, nullptr}, 0);
  EXPECT_EQ(id_of(find_for_palette_texture(texture_at(1), content_key(0xd))), h.id);
}

// ---- Queries of an empty registry and the dump switch -------------------------------------------

TEST_F(RegistryTest, EmptyRegistryWithTheDumpSwitchOffMissesAtOnce) {
  struct Case {
    const char* name;
    bool staticRegistration;
  };
  for (const Case& c : {Case{"empty", false}, Case{"only a static id", true}}) {
    SCOPED_TRACE(c.name);
    clear();
    if (c.staticRegistration) register_memory(ReplacementKey{uint64_t{0x70}}, raw_image(), 0);
    // has_replacements stays false for a registration under a static id, because it looks at
    // content keys and the dump switch. Static lookups must therefore not depend on it, as the hit
    // at 0x70 below shows.
    EXPECT_FALSE(has_replacements());
    EXPECT_FALSE(find_for_palette_texture(texture_at(0x70), content_key(1)).has_value());
    EXPECT_FALSE(find_for_static_texture(texture_at(0)).has_value()) << "no image data";
    EXPECT_FALSE(find_for_static_texture(texture_at(0x71)).has_value());
    EXPECT_EQ(find_for_static_texture(texture_at(0x70)).has_value(), c.staticRegistration);
    EXPECT_EQ(has_replacement_for(texture_at(0x70), nullptr), c.staticRegistration);
    EXPECT_FALSE(has_replacement_for(texture_at(0x71), nullptr));
    EXPECT_TRUE(take_side_calls().reported.empty());
  }
}

TEST_F(RegistryTest, DumpSwitchOnReportsKeysThatResolveToNothing) {
  // A folder made for this test, so dumps of earlier runs cannot affect which keys count as
  // missing. The recording match_runtime_key only collects the keys and writes nothing there.
  configure(fresh_test_folder("texreg").string(), true);
  EXPECT_TRUE(has_replacements()) << "an empty registry hashes textures to report them";
  const TextureKey registered = content_key(0x100);
  const TextureKey missing = content_key(0x200);
  register_memory(ReplacementKey{registered}, raw_image(), 0);
  take_side_calls();
  EXPECT_TRUE(find_for_palette_texture(texture_at(1), registered).has_value());
  EXPECT_FALSE(find_for_palette_texture(texture_at(1), missing).has_value());
  // Same texture hash as the registered key, but with a palette, which makes it a different key.
  // No wildcard is registered, so it resolves to nothing and has to be reported too.
  EXPECT_FALSE(find_for_palette_texture(texture_at(1), content_key(0x100, 6, 8, true, 5)).has_value());
  const std::vector<TextureKey> reported = take_side_calls().reported;
  ASSERT_EQ(reported.size(), 2u);
  EXPECT_EQ(reported[0], missing);
  EXPECT_EQ(reported[1], content_key(0x100, 6, 8, true, 5));
}

TEST_F(RegistryTest, DumpSwitchOnReportsEachMissingKeyOnceUntilClear) {
  const std::filesystem::path cache = fresh_test_folder("texreg");
  configure(cache.string(), true);
  // Puts the real function in place of the recorder, so that the log line and the dump file are
  // really produced. The rest of the load side keeps recording, and TearDown removes the whole of
  // it.
  load_side().match_runtime_key = &match_runtime_key;
  // An 8 x 8 I8 texture the dump can convert.
  static uint8_t texels[64];
  for (size_t i = 0; i < sizeof texels; ++i) texels[i] = static_cast<uint8_t>(i * 3);
  GXTextureObject texture{};
  // The low ten bits hold the width less one, the next ten the height less one, and the format
  // starts at bit 20: 7 and 7 give 8 x 8, and 1 is I8.
  texture.image0 = 7u | (7u << 10) | (1u << 20);
  texture.imageData = texels;
  texture.format = 0xFFFFFFFF;
  // These hashes are made up and not computed from the texels. The lookup takes the key as given,
  // so one texture can stand for two missing keys.
  const TextureKey a = content_key(0xa1, 1);
  const TextureKey b = content_key(0xb2, 1);
  struct Step {
    const char* name;
    bool clearFirst;
    TextureKey key;
    size_t reports;  // missing-key lines so far
  };
  // reports is a running total. a and b bring it to 2, repeats of a leave it there, and clear
  // forgets which keys were reported, so the next miss of a makes it 3.
  const Step steps[] = {
      {"first miss", false, a, 1}, {"another key", false, b, 2}, {"the first again", false, a, 2},
      {"every frame", false, a, 2}, {"after a clear", true, a, 3}, {"and only once", false, a, 3},
  };
  LogCapture log;
  size_t reports = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    if (s.clearFirst) clear();
    EXPECT_FALSE(find_for_palette_texture(texture, s.key).has_value());
    // rfind with position 0 can match only at the start of the text, so this adds 1 for a line
    // with that prefix and 0 for others, including whatever clear may log.
    for (const LogLine& l : log.take()) reports += l.text.rfind("texture_replacement: missing runtime key ", 0) == 0;
    EXPECT_EQ(reports, s.reports);
  }
  EXPECT_TRUE(std::filesystem::exists(cache / "texture_dumps" / dump_file_name(a)));
  EXPECT_TRUE(std::filesystem::exists(cache / "texture_dumps" / dump_file_name(b)));
}

TEST_F(RegistryTest, HasReplacementForChecksTheStaticIdAndTheContentKeyWithoutLoading) {
  static uint8_t texels[64];
  for (size_t i = 0; i < sizeof texels; ++i) texels[i] = static_cast<uint8_t>(i * 5 + 1);
  GXTextureObject texture{};
  texture.image0 = 7u | (7u << 10) | (1u << 20);  // 8 x 8 I8
  texture.imageData = texels;
  texture.format = 0xFFFFFFFF;
  // Computed from the real texels, because has_replacement_for is given no key and has to work it
  // out from the texture. The two checks below make sure that image0 was read as intended before
  // other keys are derived from this one.
  const TextureKey own = content_key_of(texture, nullptr);
  ASSERT_EQ(own.width, 8u);
  ASSERT_EQ(own.format, 1u);
  TextureKey anyTexture = own;
  anyTexture.textureHash = kAnyTexture;
  TextureKey otherHash = own;
  // Flipping the lowest bit guarantees a different hash while size, format and palette stay the
  // same, so the hash alone decides that case.
  otherHash.textureHash ^= 1;
  const ReplacementKey address{static_texture_id(texture)};
  struct Case {
    const char* name;
    std::vector<ReplacementKey> registered;
    bool applies;
  };
  const Case cases[] = {
      {"nothing", {}, false},
      {"its static id", {address}, true},
      {"another static id", {ReplacementKey{uint64_t{0x77}}}, false},
      {"its content key", {ReplacementKey{own}}, true},
      {"any texture of its size and format", {ReplacementKey{anyTexture}}, true},
      {"another hash", {ReplacementKey{otherHash}}, false},
      {"another static id and another hash", {ReplacementKey{uint64_t{0x77}}, ReplacementKey{otherHash}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    for (const ReplacementKey& k : c.registered) ASSERT_NE(register_memory(k, raw_image(), 0).id, 0u);
    // Registering may already have called the load side. After this, anything recorded comes from
    // has_replacement_for, which must answer from the registry alone.
    take_side_calls();
    EXPECT_EQ(has_replacement_for(texture, nullptr), c.applies);
    const SideCalls calls = take_side_calls();
    EXPECT_TRUE(calls.rawUploads.empty() && calls.fullLoads.empty() && calls.puts.empty()) << "nothing loads";
  }
  EXPECT_EQ(dump_file_name_of_texture(texture), dump_file_name(own));
}

// ---- Reader callbacks ---------------------------------------------------------------------------

struct BlockingReader {
  // entered tells the test that the callback is running, release lets it go on, and returned is
  // set as its last act before leaving. They are atomic because the worker, the remover and the
  // test thread share them.
  std::atomic<bool> entered{false};
  std::atomic<bool> release{false};
  std::atomic<bool> returned{false};
  // Waits inside the callback until released and then succeeds with four bytes. Since the callback
  // itself reports success, a failed read can come only from the removal.
  static bool serve(void* self, const char*, std::vector<uint8_t>& buffer) {
    auto* r = static_cast<BlockingReader*>(self);
    r->entered = true;
    while (!r->release) std::this_thread::yield();
    buffer.assign(4, 1);
    r->returned = true;
    return true;
  }
};

// Removal has to wait for a callback that is already running, because the owner may free the
// reader as soon as unregister or clear returns. The worker is held inside the callback, the
// remover starts, and the callback is let go once its gate is cancelled.
TEST_F(RegistryTest, ClearWaitsForARunningCallbackAndItsReadFails) {
  for (const bool byUnregister : {false, true}) {
    SCOPED_TRACE(byUnregister ? "unregister" : "clear");
    BlockingReader reader;
    const RegistrationHandle h = register_file("tex1_8x8_0e_6.dds", {&BlockingReader::serve, &reader}, 0);
    // Copied from the registration under the lock, so the worker can read without touching the
    // registry, from which the entry is removed meanwhile.
    LoadRequest request;
    {
      std::lock_guard lock(replacement_state().registryMutex);
      request = make_load_request(h.key, *find_registration(h.key, h.id));
    }
    // Starts as true, so the check at the end passes only if the read really came back as failed.
    std::atomic<bool> readResult{true};
    std::thread worker([&] {
      std::vector<uint8_t> buffer;
      readResult = read_virtual(request.readGate, request.reader, request.name.c_str(), buffer);
    });
    while (!reader.entered) std::this_thread::yield();
    std::atomic<bool> callbackHadReturned{false};
    std::thread remover([&] {
      if (byUnregister) {
        unregister(h);
      } else {
        clear();
      }
      // Sampled directly after the removal returns. If the removal did not wait, the callback
      // could still be held at this point and this would be false.
      callbackHadReturned = reader.returned.load();
    });
    // Let the callback go only once the gate is cancelled, i.e. the remover is past its lock.
    for (;;) {
      // Locks and unlocks the gate on each turn, which leaves the remover room to set the flag. It
      // also requires that read_virtual does not hold this mutex while the callback runs: the
      // callback waits for release, which is set only after this loop.
      std::lock_guard lock(request.readGate->mutex);
      if (request.readGate->cancelled) break;
    }
    reader.release = true;
    // Both joins run under finishes, so a removal that never stops waiting ends the run with a
    // failure.
    EXPECT_TRUE(finishes([&] {
      remover.join();
      worker.join();
    }));
    EXPECT_TRUE(callbackHadReturned) << "returned before the callback did";
    EXPECT_FALSE(readResult) << "a read that ends after removal counts as failed";
    clear();
  }
}

struct ReentrantReader {
  // What the callback does while it runs. It is set after registering, because the call needs the
  // handle that registering returns.
  std::function<void()> call;
  static bool serve(void* self, const char*, std::vector<uint8_t>&) {
    static_cast<ReentrantReader*>(self)->call();
    return true;
  }
};

// A removal waits for running callbacks, so one made from inside a callback would wait for itself.
// Such calls have to be refused at once with a log line and leave the registration and the read as
// they were.
TEST_F(RegistryTest, CallsFromInsideAReaderCallbackAreRefused) {
  const std::filesystem::path scratch = fresh_test_folder("texreg");
  // operation is the name that the log line has to carry. unregister and unregister_all share one.
  struct Case {
    const char* name;
    std::function<void(const RegistrationHandle&)> call;
    const char* operation;
  };
  std::vector<RegistrationHandle> scanned;
  const Case cases[] = {
      {"unregister its own registration", [](const RegistrationHandle& h) { unregister(h); }, "unregister"},
      {"unregister_all", [](const RegistrationHandle& h) { unregister_all({h}); }, "unregister"},
      {"unregister_key", [](const RegistrationHandle& h) { unregister_key(h.key); }, "unregister_key"},
      {"clear", [](const RegistrationHandle&) { clear(); }, "clear"},
      {"shutdown", [](const RegistrationHandle&) { shutdown(); }, "shutdown"},
      {"reload_registrations",
       [&](const RegistrationHandle&) { reload_registrations(scratch, scanned, 0); }, "reload_registrations"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clear();
    LogCapture log;
    ReentrantReader reader;
    RegistrationHandle h = register_file("tex1_8x8_0f_6.dds", {&ReentrantReader::serve, &reader}, 0);
    // Setting this late is fine because the recording side never runs a queued load; the reader is
    // first called through read_virtual below.
    reader.call = [&] { c.call(h); };
    LoadRequest request;
    {
      std::lock_guard lock(replacement_state().registryMutex);
      request = make_load_request(h.key, *find_registration(h.key, h.id));
    }
    take_side_calls();
    bool served = false;
    EXPECT_TRUE(finishes([&] {
      std::vector<uint8_t> buffer;
      served = read_virtual(request.readGate, request.reader, request.name.c_str(), buffer);
    }));
    // A removal that had gone through would have cancelled the gate, and the read would have
    // counted as failed although the callback returned true.
    EXPECT_TRUE(served) << "the registration is still there";
    EXPECT_TRUE(find_for_palette_texture(texture_at(1), content_key(0xf)).has_value());
    // Matters for the shutdown case: a refused shutdown must not stop the workers either.
    EXPECT_EQ(take_side_calls().stops, 0u);
    const auto lines = log.take();
    const std::string expected = std::string("texture_replacement: ") + c.operation +
                                 " called from a reader callback; refused";
    bool found = false;
    // Text, level and module have to match in the same line; other lines may be logged as well.
    for (const LogLine& l : lines) found = found || (l.text == expected && l.level == 2 && l.module == "nimbus::texture");
    EXPECT_TRUE(found) << LogCapture::joined(lines);
    // Outside the callback the same call goes through.
    c.call(h);
  }
}

}  // namespace
