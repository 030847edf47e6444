// The in-stage director's loading step on the loader thread: the particle manager and systems
// sized by area, the particle resources under their fixed ids, the archives every stage needs and
// the looping movie of area 1.
#include <cstring>
#include <iterator>
#include <new>

#include "StandIn/SceneObjects.h"
#include "System/Application.h"
#include "System/GameArchive.h"
#include "System/RuvDirector.h"
#include "Zcore/ZCODvdRipper.h"
#include "Zcore/ZCOFileLoader.h"
#include "Zcore/ZCOHeap.h"
#include "Zcore/ZCOMemArchive.h"
#include "Zparticle/ZPAEmitterSystem.h"
#include "Zparticle/ZPAResource.h"
#include "port/build_info.h"
#include "port/console/dvd/dvd.h"
#include "port/console/os/os.h"
#include "port/console/os/os_time.h"
#include "port/console/thp/thp.h"
#include "port/region.h"

// Fills memory with what a stage needs before setupStage can build its scene graph. loadResources
// makes the particle manager, the resource bank and two emitter systems, then has loadParticles
// fill the bank from an archive held only for that step. It goes on to mount further archives,
// read the common scene and end with prepareAreaMovie, whose result it returns: 0 for success, 1
// for failure. The globals defined here carry the results across to the set-up code. The bank has
// to exist before anything is registered, because registration passes over a null bank without a
// message.
void* gCommonSceneData = nullptr;
// Byte length of gCommonSceneData. setupStage gives both to one memory stream, so the two must be
// set together.
std::uint32_t gCommonSceneSize = 0;
// Null until loadResources creates it. The stage's emitter system gets it in its constructor, the
// screen's later through setBank in loadParticles.
ZPAResourceBank* gParticleBank = nullptr;
// Emitters of the 2D layer: setup2DList wraps this system in a view object and puts that into
// "Group 2D".
ZPAEmitterSystem* gScreenEmitters = nullptr;

namespace {

// The id is the bank slot and also the index into gParticleRegistered; the file name is relative
// to the root of the archive that holds it.
struct TParticleFile {
  std::uint32_t id;
  const char* file;
};

// These go straight into the bank. registerAll sets no flag for them, so they don't show up in
// gParticleRegistered the way the on-demand tables do.
constexpr TParticleFile kCommonParticles[] = {
    {82, "ms_osendan.zpa"}, {83, "ms_poi_sand.zpa"}, {84, "ms_chu_jump.zpa"}, {100, "ms_teppanfire_j.zpa"},
    {109, "ms_ex_cube_disa.zpa"}, {112, "ms_mnt_kira.zpa"}, {113, "ms_mare_kira.zpa"}, {114, "ms_mnt_yogore_b.zpa"},
    {115, "ms_mnt_yogore_f.zpa"}, {116, "ms_mare_yogore.zpa"}, {117, "ms_fung_yogore.zpa"},
    {127, "ms_packn_ap_rock.zpa"}, {128, "ms_packn_ap_smoke.zpa"}, {129, "ms_deadnamekli_m1.zpa"},
    {130, "ms_deadnamekli_m2.zpa"}, {131, "ms_deadnamekli_n.zpa"}, {132, "ms_deadnamekli_o.zpa"},
    {133, "ms_deaddorokli.zpa"}, {134, "ms_deaddorokli_w.zpa"}, {135, "ms_deadhamkli.zpa"},
    {136, "ms_deadhamkli_w.zpa"}, {139, "ms_moe_fire_off.zpa"}, {161, "ms_rode_bomb_a.zpa"},
    {162, "ms_rode_bomb_b.zpa"}, {163, "ms_deadhanekli.zpa"}, {164, "ms_deadhanekli_w.zpa"},
    {165, "ms_deadmoekli.zpa"}, {166, "ms_deadmoekli_w.zpa"}, {178, "ms_smb_kafun_ow.zpa"},
    {179, "ms_smb_kafun_oa.zpa"}, {180, "ms_smb_kafun_cw.zpa"}, {181, "ms_smb_kafun_ca.zpa"},
    {182, "ms_smb_ap_rock.zpa"}, {183, "ms_smb_ap_smoke.zpa"}, {184, "ms_smb_hd_rock.zpa"},
    {185, "ms_smb_hd_smoke.zpa"}, {186, "ms_geso_dead.zpa"}, {187, "ms_geso_cannon.zpa"},
    {188, "ms_geso_osenhit_a.zpa"}, {189, "ms_geso_osenhit_b.zpa"}, {190, "ms_pkh_toke.zpa"},
    {191, "ms_pkh_fumi.zpa"}, {192, "ms_poi_dead.zpa"}, {193, "ms_petbtl_bomb_a.zpa"}, {194, "ms_petbtl_bomb_b.zpa"},
    {195, "ms_petbtl_appear.zpa"}, {199, "ms_cho_moku_a.zpa"}, {200, "ms_cho_moku_b.zpa"}, {201, "ms_cho_ase.zpa"},
    {202, "ms_dnk_shibire_b.zpa"}, {203, "ms_iga_fumi_air.zpa"}, {204, "ms_tama_flower.zpa"},
    {205, "ms_tls_change.zpa"}, {206, "ms_tls_dead.zpa"}, {226, "ms_enm_wallhit.zpa"}, {227, "ms_enm_wallhit_o.zpa"},
    {228, "ms_enm_disap_a.zpa"}, {229, "ms_enm_disap_a_w.zpa"}, {230, "ms_enm_disap_b.zpa"},
    {231, "ms_enm_wathit.zpa"}, {295, "ms_shine_promi.zpa"}, {296, "ms_shine_senko.zpa"}, {297, "ms_shine_kira.zpa"},
    {298, "ms_shine_bow.zpa"}, {300, "ms_teppanfire_a.zpa"}, {303, "ms_poi_kizetsu.zpa"}, {304, "ms_chu_ase.zpa"},
    {309, "ms_moe_fire_a.zpa"}, {310, "ms_moe_fire_b.zpa"}, {311, "ms_moe_fire_d.zpa"}, {316, "ms_rode_shuwa_a.zpa"},
    {317, "ms_rode_shuwa_b.zpa"}, {318, "ms_packn_hd_rock.zpa"}, {319, "ms_packn_hd_smoke.zpa"},
    {357, "ms_geso_kiseki.zpa"}, {368, "ms_npc_kokuen.zpa"}, {369, "ms_npc_hamon_a.zpa"}, {370, "ms_mnt_wash.zpa"},
    {371, "ms_mare_wash.zpa"}, {372, "ms_kil_smoke.zpa"}, {373, "ms_pkh_doro.zpa"}, {374, "ms_pkh_wash.zpa"},
    {375, "ms_puku_pichi.zpa"}, {376, "ms_puku_awa.zpa"}, {377, "ms_petbtl_smoke.zpa"}, {378, "ms_dnk_biri.zpa"},
    {379, "ms_dnk_spark_l.zpa"}, {380, "ms_dnk_spark_r.zpa"}, {381, "ms_dnk_shibire_a.zpa"},
    {382, "ms_dnk_hibana.zpa"}, {383, "ms_bomb_limit.zpa"}, {384, "ms_amn_biri.zpa"}, {385, "ms_amn_spark_l.zpa"},
    {386, "ms_amn_spark_r.zpa"}, {387, "ms_amn_spark_m.zpa"}, {389, "ms_tama_hit.zpa"}, {390, "ms_tama_blur.zpa"},
    {391, "ms_tls_yodare_l.zpa"}, {392, "ms_tls_yodare_s.zpa"}, {395, "ms_ynb_onpu.zpa"}, {452, "ms_map_fire_a.zpa"},
    {453, "ms_map_fire_b.zpa"}, {465, "ms_mpk_fire_a.zpa"}, {466, "ms_mpk_fire_b.zpa"}, {472, "ms_ruvi_rakuball.zpa"},
    {473, "ms_ruvi_rakuhamon.zpa"}, {474, "ms_raku_indawa.zpa"}, {475, "ms_raku_kie.zpa"},
    {492, "ms_name_indirect.zpa"}, {493, "ms_moe_fire_c.zpa"}, {497, "ms_teppanfire_b.zpa"},
    {501, "ms_map_fire_c.zpa"}, {503, "ms_npc_hamon_b.zpa"}, {505, "ms_2d_pause_smo.zpa"},
    {506, "ms_2d_pause_sel.zpa"}, {507, "ms_2d_icon_kira1.zpa"}, {508, "ms_2d_icon_kira2.zpa"}, {509, "ms_2d_go.zpa"},
    {510, "ms_2d_get_a.zpa"}, {511, "ms_2d_get_b.zpa"}, {512, "ms_2d_elecflash.zpa"},
};
// Registered through registerParticleOnDemand, which flags each id, so a later request for one of
// these from elsewhere does nothing.
constexpr TParticleFile kCommonOnDemand[] = {
    {208, "ms_gene_dead.zpa"}, {209, "ms_sl_or_melt1.zpa"}, {210, "ms_sl_or_melt2.zpa"}, {301, "ms_gene_hit.zpa"},
    {302, "ms_sl_or_damage.zpa"},
};
// Ids need not be consecutive, since each entry carries its own: 25 is followed by 36, and 59 by
// 61.
constexpr TParticleFile kPlayerParticles[] = {
    {1, "ms_m_rocket_a.zpa"}, {2, "ms_m_rocket_b.zpa"}, {3, "ms_m_rocket_b2.zpa"}, {4, "ms_m_rocket_c.zpa"},
    {5, "ms_m_rocket_d.zpa"}, {6, "ms_firedmg_a.zpa"}, {7, "ms_fumi_a.zpa"}, {8, "ms_fumi_b.zpa"},
    {9, "ms_fumi_c.zpa"}, {10, "ms_dmg_a.zpa"}, {11, "ms_dmg_b.zpa"}, {12, "ms_dmg_c.zpa"}, {13, "ms_ase.zpa"},
    {14, "ms_itemget1_a.zpa"}, {15, "ms_itemget1_b.zpa"}, {16, "ms_jump_ed_a.zpa"}, {17, "ms_jump_ed_b.zpa"},
    {18, "ms_hipdrop_a.zpa"}, {19, "ms_hipdrop_b.zpa"}, {20, "ms_hipdrop_c.zpa"}, {21, "ms_ruviwalk1_a.zpa"},
    {22, "ms_ruviwalk1_b.zpa"}, {23, "ms_ruviwalk1_c.zpa"}, {24, "ms_wallkick_a.zpa"}, {25, "ms_wallkick_b.zpa"},
    {36, "ms_ruvioap_body.zpa"}, {37, "ms_ruvioap_head.zpa"}, {38, "ms_ruvioap_cap.zpa"},
    {39, "ms_ruvioap_rhand.zpa"}, {40, "ms_ruvioap_lhand.zpa"}, {41, "ms_ruvioap_rleg.zpa"},
    {42, "ms_ruvioap_rfoot.zpa"}, {43, "ms_ruvioap_lleg.zpa"}, {44, "ms_ruvioap_lfoot.zpa"},
    {45, "ms_ruvioap_watgun.zpa"}, {46, "ms_watboost_on.zpa"}, {47, "ms_m_tobikomi_a.zpa"},
    {48, "ms_m_tobikomi_b.zpa"}, {49, "ms_m_tobikomi_s_a.zpa"}, {50, "ms_m_tobikomi_s_b.zpa"},
    {51, "ms_m_awahamon.zpa"}, {52, "ms_m_watrun_a.zpa"}, {53, "ms_m_watrun_b.zpa"}, {54, "ms_m_watrun_c.zpa"},
    {55, "ms_coinget_a.zpa"}, {56, "ms_coinget_b.zpa"}, {57, "ms_m_amiattack.zpa"}, {58, "ms_m_walksand_a.zpa"},
    {59, "ms_m_walksand_b.zpa"}, {61, "ms_trb_nomu_a.zpa"}, {62, "ms_trb_nomu_b.zpa"}, {63, "ms_trb_warp.zpa"},
    {64, "ms_m_gout_gate.zpa"}, {65, "ms_m_gout_dokan.zpa"}, {66, "ms_m_walkcloud.zpa"},
    {67, "ms_m_sphipd_hit_a.zpa"}, {68, "ms_m_sphipd_hit_b.zpa"}, {69, "ms_m_sphipd_hit_c.zpa"},
    {70, "ms_m_sphipd_hit_d.zpa"}, {71, "ms_redcoinget_1.zpa"}, {72, "ms_redcoinget_2.zpa"},
    {73, "ms_redcoinget_3.zpa"}, {74, "ms_redcoinget_4.zpa"}, {75, "ms_redcoinget_5.zpa"},
    {76, "ms_redcoinget_6.zpa"}, {77, "ms_redcoinget_7.zpa"}, {78, "ms_redcoinget_8.zpa"}, {254, "ms_watboost_a.zpa"},
    {255, "ms_watboost_b.zpa"}, {256, "ms_hikage1_a.zpa"}, {257, "ms_hikage1_b.zpa"}, {258, "ms_ruviwallsl1.zpa"},
    {259, "ms_m_slipsmoke.zpa"}, {260, "ms_m_blur3.zpa"}, {261, "ms_m_blur2.zpa"}, {262, "ms_m_blur2sp.zpa"},
    {263, "ms_m_hamon_a.zpa"}, {264, "ms_m_hamon_c.zpa"}, {265, "ms_m_hamon_d.zpa"}, {266, "ms_m_mzbhamon_a.zpa"},
    {267, "ms_m_mzbhamon_c.zpa"}, {268, "ms_m_awa.zpa"}, {269, "ms_nozzlesmoke.zpa"}, {270, "ms_m_blur1.zpa"},
    {271, "ms_m_slidesand_a.zpa"}, {272, "ms_m_slidesand_b.zpa"}, {273, "ms_m_awa_s.zpa"},
    {274, "ms_m_watslide_b.zpa"}, {275, "ms_m_watslide_c.zpa"}, {276, "ms_m_spinshot_a.zpa"},
    {277, "ms_m_spinshot_b.zpa"}, {278, "ms_m_biri_a.zpa"}, {279, "ms_m_biri_b.zpa"}, {280, "ms_m_biri_c.zpa"},
    {281, "ms_trb_ase.zpa"}, {282, "ms_m_sphipd_a.zpa"}, {283, "ms_m_sphipd_b.zpa"}, {284, "ms_m_sphipd_c.zpa"},
    {285, "ms_m_sphipd_d.zpa"}, {286, "ms_m_seasmoke.zpa"}, {287, "ms_toro_wind.zpa"}, {288, "ms_toro_hibana.zpa"},
    {289, "ms_gesosurf_b.zpa"}, {290, "ms_gesosurf_c.zpa"}, {291, "ms_gesosurf_d.zpa"}, {292, "ms_poi_zzz.zpa"},
    {468, "ms_m_tobikomi_c.zpa"}, {469, "ms_m_tobikomi_s_c.zpa"}, {470, "ms_gatein.zpa"}, {487, "ms_gesosurf_a.zpa"},
    {488, "ms_m_hamon_b.zpa"}, {489, "ms_m_mzbhamon_b.zpa"}, {490, "ms_m_watslide_a.zpa"}, {504, "ms_mpk_fire_c.zpa"},
};

// 2 MiB. loadParticles reads two archives into this one block in turn, so it must hold the larger
// of them, not their sum.
constexpr std::uint32_t kParticleBufferSize = 0x200000;
// 512 KiB at the heap's tail for params.arc. It stays in use after loadResources returns, until
// setupStage unmounts the "params" volume and frees the tail.
constexpr std::uint32_t kParamsBufferSize = 0x80000;
// Negative alignment: from the heap's tail, released together by freeTail.
constexpr std::int32_t kTail = -32;

// One byte per id, nonzero once registerParticleOnDemand has dealt with it. It outlives a single
// stage unless clearParticleRegistry is called.
std::uint8_t gParticleRegistered[kParticleIds] = {};

// The archive `path` read into `buffer` (or a new block of the current heap) and mounted; its
// archive object from the tail when `tail` is set. Null, with a message naming the file, on failure.
ZCOMemArchive* mountDiscArchive(const char* path, void* buffer, std::uint32_t size, bool tail) {
  // Written by mountGameArchive and needed again below, as mountImage takes the length of the
  // image along with its address.
  std::uint32_t imageSize = 0;
  void* image = mountGameArchive(path, buffer, size, nullptr, &imageSize);
  if (image == nullptr) {
    OSPrintReport("[port] TRuvDirector: %s could not be read\n", path);
    return nullptr;
  }
  // The argument is an alignment for the heap: kTail puts the object at the tail beside its image,
  // so one freeTail releases both, while 4 keeps it out of freeTail's reach for archives that stay
  // mounted.
  auto* archive = new (tail ? kTail : 4) ZCOMemArchive();
  if (archive == nullptr || !archive->mountImage(image, imageSize, 0)) {
    OSPrintReport("[port] TRuvDirector: %s is not an archive\n", path);
    return nullptr;
  }
  return archive;
}

// Runs `registerFiles` with the root of `archive` (mounted from `path`) as the current directory,
// as the particle files are named relative to it; then unmounts the archive and restores the
// volume and directory that were current, so that nothing after it sees an unmounted volume.
template <class F>
void registerFromRoot(ZCOMemArchive* archive, const char* path, F registerFiles) {
  ZCOFileLoader* const volume = ZCOFileLoader::currentVolume();
  const std::uint32_t directory = ZCOFileLoader::currentDirectory();
  // A missing root is only reported. The files are still registered and the archive is still
  // unmounted, so the volume and directory are restored on this path too.
  if (!archive->makeCurrentDir("/")) OSPrintReport("[port] TRuvDirector: %s has no root folder\n", path);
  registerFiles();
  archive->unmountImage();
  ZCOFileLoader::setCurrentVolume(volume);
  ZCOFileLoader::setCurrentDirectory(directory);
}

// With `onDemand` set, ids already flagged are skipped and new ones become flagged; without it
// every entry goes to the bank, whatever the flags say.
void registerAll(const TParticleFile* files, std::uint32_t count, bool onDemand) {
  for (std::uint32_t i = 0; i < count; ++i) {
    if (onDemand) {
      registerParticleOnDemand(files[i].file, files[i].id);
    } else if (gParticleBank != nullptr) {
      gParticleBank->registerResource(files[i].file, static_cast<std::int32_t>(files[i].id));
    }
  }
}

}  // namespace

// Only the flags are reset, the bank is not touched. After this call an on-demand request for an
// id reaches the bank again.
void clearParticleRegistry() { std::memset(gParticleRegistered, 0, sizeof gParticleRegistered); }

// The range test comes first, so an id of kParticleIds or more answers false instead of reading
// past the table.
bool isParticleRegistered(std::uint32_t id) { return id < kParticleIds && gParticleRegistered[id] != 0; }

// The first request for an id wins: a second one returns early even if it names another file.
// `file` is looked up from the current directory, so the caller must have the right archive folder
// current.
void registerParticleOnDemand(const char* file, std::uint32_t id) {
  if (id >= kParticleIds || gParticleRegistered[id] != 0) return;
  if (gParticleBank != nullptr) gParticleBank->registerResource(file, static_cast<std::int32_t>(id));
  gParticleRegistered[id] = 1;
}

// Relies on the root of the particle archive being current, which loadParticles arranges through
// registerFromRoot. Calling it again costs little, since flagged ids are skipped.
void loadPlayerParticles() { registerAll(kPlayerParticles, std::size(kPlayerParticles), true); }

// Picks the two sizes that loadResources hands to initSlots and to the stage's emitter system.
// Area 4 gives {32, 3000} in scenario 2, the one for which loadParticles also mounts the boss
// archive, and {32, 1000} in its other scenarios. Area 33 is the only one with 120 in place of 32.
TParticleSizing particleSizingOf(std::uint8_t area, std::uint8_t scenario) {
  switch (area) {
    case 4: return {32, scenario == 2 ? 3000u : 1000u};
    case 5: return {32, scenario == 1 ? 1500u : 1000u};
    case 9: return {32, scenario == 0 ? 1500u : 1000u};
    case 33: return {120, 3000};
    case 52:
    case 56:
    case 57: return {32, 3000};
    case 58: return {32, 4000};
    case 60: return {32, 5000};
    default: return {32, 1000};
  }
}

// Nothing here stops the stage: without the buffer or an archive the step goes on with whatever
// the bank holds. The files are registered while their archive is mounted, and the tail is freed
// last.
void TRuvDirector::loadParticles() {
  void* buffer = ZCOHeap::alloc(kParticleBufferSize, kTail, nullptr);
  if (buffer != nullptr) {
    static constexpr char kParticleArchive[] = "/data/particle.arc";
    if (ZCOMemArchive* archive = mountDiscArchive(kParticleArchive, buffer, kParticleBufferSize, true)) {
      registerFromRoot(archive, kParticleArchive, [] {
        // The player's effects are registered by the same call that other code can use, so their
        // flags are set here and later calls find them done.
        loadPlayerParticles();
        registerAll(kCommonParticles, std::size(kCommonParticles), false);
        registerAll(kCommonOnDemand, std::size(kCommonOnDemand), true);
      });
    }
    // The boss archive is read over the particle archive's image. That works only because
    // registerFromRoot has unmounted the first one by now.
    if (mArea == 4 && mScenario == 2) {
      static constexpr char kBossArchive[] = "/data/bosshanachanZpa.arc";
      if (ZCOMemArchive* boss = mountDiscArchive(kBossArchive, buffer, kParticleBufferSize, true)) {
        // The boss registers its own effects on demand; that belongs to the boss.
        registerFromRoot(boss, kBossArchive, [] { standin::registerCaterpillarBossParticles(); });
      }
    }
  }
  // The screen system was built without a bank, so it needs this even when no archive could be
  // read.
  if (gScreenEmitters != nullptr) gScreenEmitters->setBank(0, gParticleBank);
  // Releases the shared buffer and the archive objects in one go. Both archives must be unmounted
  // by now, or a mounted volume would point into freed memory.
  if (ZCOHeap* heap = ZCOHeap::currentHeap()) heap->freeTail();
}

// Stops with 1 at the first thing that is missing. Only the particle files themselves may be
// absent, as loadParticles returns nothing.
std::int32_t TRuvDirector::loadResources() {
  gParticleManager = new (std::nothrow) RuvioParticleManager("RuvioParticleManager");
  if (gParticleManager == nullptr) return 1;
  const TParticleSizing sizing = particleSizingOf(mArea, mScenario);
  gParticleManager->initSlots(sizing.slotsPerEffect);
  gParticleBank = new (std::nothrow) ZPAResourceBank(kParticleIds, 2048, nullptr);
  // A bank can be constructed and still lack its inner storage, so the pointer test alone is not
  // enough.
  if (gParticleBank == nullptr || !gParticleBank->valid()) return 1;
  gParticleManager->mEmitterSystem = new (std::nothrow) ZPAEmitterSystem(gParticleBank, sizing.particles, 256, 512, nullptr);
  // A much smaller system than the stage's: 270 where that one takes at least 1000. It starts with
  // a null bank and gets the real one in loadParticles.
  gScreenEmitters = new (std::nothrow) ZPAEmitterSystem(nullptr, 270, 32, 64, nullptr);
  if (gParticleManager->mEmitterSystem == nullptr || gScreenEmitters == nullptr) return 1;
  loadParticles();

  // No buffer and no tail: image and archive object go into the lasting part of the heap and
  // survive each freeTail.
  if (mountDiscArchive("/data/tarbo.arc", nullptr, 0, false) == nullptr) return 1;
  std::uint32_t size = 0;
  gCommonSceneData = ZCODvdRipper::readPathToMemory("/data/scenecmn.bin", nullptr, 0, 0, nullptr, 1, 0, nullptr, &size);
  gCommonSceneSize = size;
  // An empty file counts as a failure as well, since there would be no scene block to read from
  // it.
  if (gCommonSceneData == nullptr || size == 0) {
    OSPrintReport("[port] TRuvDirector: /data/scenecmn.bin could not be read\n");
    return 1;
  }
  // This must follow loadParticles, whose closing freeTail would otherwise release the params
  // block while its archive is mounted.
  void* params = ZCOHeap::alloc(kParamsBufferSize, kTail, nullptr);
  if (params == nullptr || mountDiscArchive("/data/params.arc", params, kParamsBufferSize, true) == nullptr) return 1;
  mSceneArchive = gApplication.mountStageSceneArchive();
  if (mSceneArchive == nullptr) {
    OSPrintReport("[port] TRuvDirector: area %d scenario %d has no scene archive\n", mArea, mScenario);
    return 1;
  }
  // Area 15 is the one where linkStageObjects leaves the data-load screen showing, and it alone
  // needs this archive.
  if (mArea == 15 && mountDiscArchive("/data/option.arc", nullptr, 0, false) == nullptr) return 1;
  if (port::build_region() == port::Region::Europe) gApplication.reloadLanguageArchives();
  // The positive alignment takes the block from the head of the heap, so the freeTail in
  // setupStage leaves it alone.
  mLoadBuffer = ZCOHeap::alloc(kLoadBufferSize, 32, nullptr);
  mLoadArchive = new (std::nothrow) ZCOMemArchive();
  if (mLoadBuffer == nullptr || mLoadArchive == nullptr) return 1;
  return prepareAreaMovie();
}

// Returns 0 at once outside area 1. Inside it the calls build on each other: set up, open, ask for
// the size, attach that much memory, prepare; any refusal gives 1.
std::int32_t TRuvDirector::prepareAreaMovie() {
  if (mArea != 1) return 0;
  THPMovieSetup(nullptr);
  const char* file = "/data/ex128x144_q0.thp";
  // DVDLookupPath gives -1 for a file that is not on the disc, so the PAL movie is chosen only if
  // the region, the video mode and the disc all agree. Otherwise the default name stands.
  if (port::build_region() == port::Region::Europe && port::video_mode() == 1 &&
      DVDLookupPath("/data/ex128x144_q0_pal.thp") != -1) {
    file = "/data/ex128x144_q0_pal.thp";
  }
  if (THPMovieOpen(file, 0) == 0) return 1;
  // The size is asked for after the open, when the player knows which movie it has to hold.
  void* work = ZCOHeap::alloc(THPMovieBufferSize(), 32, nullptr);
  if (work == nullptr || THPMovieAttachBuffer(work) == 0) return 1;
  if (THPMoviePrepare(0, 1, 0) == 0) return 1;
  if (port::game_behaviour() == port::kBehaviourJapan) return 0;
  // Half a second from now, in clock ticks. The loop yields on each turn so that other threads can
  // run during the wait; the Japanese behaviour returned above without it.
  const std::int64_t ready = OSTimeNow() + kOSTicksPerSecond / 2;
  while (OSTimeNow() < ready) OSYieldCurrent();
  return 0;
}
