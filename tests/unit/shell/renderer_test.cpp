#include "shell/renderer.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "support/temp_dir.h"

namespace orvanto::shell {
namespace {

namespace fs = std::filesystem;

using enum AccelerationPolicy;
using enum DmabufRenderer;

constexpr std::string_view NODE = "/dev/dri/renderD128";

struct ChoiceCase {
  std::string_view name;
  RendererFacts facts;
  AccelerationPolicy policy;
  DmabufRenderer dmabuf;
  bool warns;
  std::string_view reason_mentions;
};

RendererFacts gpu(std::string driver, std::optional<std::string> requested = std::nullopt) {
  return {.render_node = std::string(NODE),
          .render_node_usable = true,
          .render_node_driver = std::move(driver),
          .render_node_software = false,
          .nvidia_driver = false,
          .requested = std::move(requested)};
}

RendererFacts with(RendererFacts facts, auto change) {
  change(facts);
  return facts;
}

const ChoiceCase CHOICE_CASES[] = {
    // This machine: no render node. The engine's default draws the 3D page faster than the non-accelerated
    // policy even on a software rasteriser.
    {"no render node", RendererFacts(), EngineDefault, Keep, false, "no GPU render node"},
    // An ordinary usable GPU.
    {"usable GPU", gpu("i915"), EngineDefault, Keep, false, "renderD128 (i915) is usable"},
    // The proprietary NVIDIA driver: blank windows with the DMA-BUF renderer, with or without a usable node.
    {"NVIDIA", with(gpu("nvidia"), [](auto& f) { f.nvidia_driver = true; }), EngineDefault, Off, false, "NVIDIA"},
    {"NVIDIA without a node", with(RendererFacts(), [](auto& f) { f.nvidia_driver = true; }), EngineDefault, Off, false,
     "NVIDIA"},
    // A node that exists but cannot be opened (permissions, containers): the engine's buffers would fail on it.
    {"unusable node", with(gpu("amdgpu"), [](auto& f) { f.render_node_usable = false; }), EngineDefault, Off, false,
     "cannot be opened"},
    // A virtual GPU without 3D: software drawing either way, the engine's default is still the faster one.
    {"software node", with(gpu("vgem"), [](auto& f) { f.render_node_software = true; }), EngineDefault, Keep, false,
     "driven by vgem"},
    // The user's override wins over every fact.
    {"software override", gpu("i915", "software"), Never, Off, false, "=software"},
    {"software override on NVIDIA", with(gpu("nvidia", "software"), [](auto& f) { f.nvidia_driver = true; }), Never,
     Off, false, "=software"},
    {"gpu override without a node", with(RendererFacts(), [](auto& f) { f.requested = "gpu"; }), Always, Keep, false,
     "=gpu"},
    {"gpu override on NVIDIA", with(gpu("nvidia", "gpu"), [](auto& f) { f.nvidia_driver = true; }), Always, Keep, false,
     "not worked around"},
    {"auto override", gpu("i915", "auto"), EngineDefault, Keep, false, "is usable"},
    // Set but empty, as `ORVANTO_STUDIO_RENDERER= program` leaves it: the same as not set.
    {"empty override", gpu("i915", ""), EngineDefault, Keep, false, "is usable"},
    // Unknown values, case included, are reported and count as auto.
    {"unknown override", gpu("i915", "vulkan"), EngineDefault, Keep, true, "is usable"},
    {"override in capitals", with(gpu("nvidia", "GPU"), [](auto& f) { f.nvidia_driver = true; }), EngineDefault, Off,
     true, "NVIDIA"},
};

TEST(Renderer, ChoosesFromTheFacts) {
  for (const auto& c : CHOICE_CASES) {
    SCOPED_TRACE(c.name);
    RendererChoice choice = choose_renderer(c.facts);
    EXPECT_EQ(choice.policy, c.policy);
    EXPECT_EQ(choice.dmabuf, c.dmabuf);
    EXPECT_EQ(!choice.warning.empty(), c.warns) << choice.warning;
    EXPECT_NE(choice.reason.find(c.reason_mentions), std::string::npos) << choice.reason;
  }
}

TEST(Renderer, WarningNamesTheVariableAndTheValue) {
  RendererChoice choice = choose_renderer(gpu("i915", "fast"));
  EXPECT_EQ(choice.warning, "ORVANTO_STUDIO_RENDERER=fast is not one of auto, gpu, software; choosing automatically");
}

TEST(Renderer, DescribesTheChoiceOnOneLine) {
  RendererChoice choice{.policy = EngineDefault, .dmabuf = Off, .reason = "why", .warning = {}};
  EXPECT_EQ(describe_renderer_choice(choice), "orvanto-studio: renderer: engine default, DMA-BUF renderer off (why)");
  choice = RendererChoice{.policy = Never, .dmabuf = Keep, .reason = "because", .warning = {}};
  EXPECT_EQ(describe_renderer_choice(choice), "orvanto-studio: renderer: not accelerated (because)");
}

// A fixture tree standing for "/": /dev/dri, /sys/class/drm, /sys/module and /proc/driver as the kernel lays them
// out, with regular files for device nodes.
class RendererFactsTree : public test_support::TempDir {
 protected:
  void add_node(const std::string& name, const std::string& driver, std::optional<std::string> features = {}) {
    fs::create_directories(m_root / "dev/dri");
    std::ofstream(m_root / "dev/dri" / name) << "";
    fs::path device = m_root / "sys/class/drm" / name / "device";
    fs::create_directories(device);
    fs::create_symlink("../../../bus/drivers/" + driver, device / "driver");
    if (features) std::ofstream(device / "features") << *features << "\n";
  }
  void touch(const fs::path& relative) {
    fs::create_directories((m_root / relative).parent_path());
    std::ofstream(m_root / relative) << "";
  }
};

TEST_F(RendererFactsTree, EmptyMachineHasNoNode) {
  RendererFacts facts = read_renderer_facts(m_root, nullptr);
  EXPECT_EQ(facts.render_node, "");
  EXPECT_FALSE(facts.render_node_usable);
  EXPECT_FALSE(facts.nvidia_driver);
  EXPECT_FALSE(facts.requested.has_value());
}

TEST_F(RendererFactsTree, ReadsTheFirstNodeAndItsDriver) {
  add_node("renderD129", "amdgpu");
  add_node("renderD128", "i915");
  std::ofstream(m_root / "dev/dri/card0") << "";
  RendererFacts facts = read_renderer_facts(m_root, "gpu");
  EXPECT_EQ(facts.render_node, "/dev/dri/renderD128");
  EXPECT_TRUE(facts.render_node_usable);
  EXPECT_EQ(facts.render_node_driver, "i915");
  EXPECT_FALSE(facts.render_node_software);
  EXPECT_EQ(facts.requested, "gpu");
}

TEST_F(RendererFactsTree, NodeThatCannotBeOpenedReadWriteIsUnusable) {
  // A directory in the node's place: open(O_RDWR) fails for every user, root included.
  fs::create_directories(m_root / "dev/dri/renderD128");
  EXPECT_FALSE(read_renderer_facts(m_root, nullptr).render_node_usable);
}

struct SoftwareCase {
  std::string_view driver;
  std::optional<std::string> features;
  bool software;
};

const SoftwareCase SOFTWARE_CASES[] = {
    {"vgem", std::nullopt, true},         // virtual GEM: buffers only, no renderer
    {"vkms", std::nullopt, true},         // virtual KMS: the same
    {"virtio_gpu", "0100000000", true},   // a virtual GPU whose host offers no 3D (bit 0 clear)
    {"virtio_gpu", "1100000000", false},  // a virtual GPU rendering on the host's GPU
    {"virtio_gpu", std::nullopt, false},  // no feature bits to read: no claim either way
    {"i915", std::nullopt, false},        // real hardware
};

TEST_F(RendererFactsTree, RecognisesNodesThatDrawInSoftware) {
  for (const auto& c : SOFTWARE_CASES) {
    SCOPED_TRACE(std::string(c.driver) + " " + c.features.value_or("-"));
    fs::remove_all(m_root / "dev");
    fs::remove_all(m_root / "sys");
    add_node("renderD128", std::string(c.driver), c.features);
    RendererFacts facts = read_renderer_facts(m_root, nullptr);
    EXPECT_EQ(facts.render_node_driver, c.driver);
    EXPECT_EQ(facts.render_node_software, c.software);
  }
}

TEST_F(RendererFactsTree, FindsTheProprietaryNvidiaDriverEitherWay) {
  for (const char* mark : {"proc/driver/nvidia/version", "sys/module/nvidia_drm/refcnt"}) {
    SCOPED_TRACE(mark);
    fs::remove_all(m_root / "proc");
    fs::remove_all(m_root / "sys");
    touch(mark);
    EXPECT_TRUE(read_renderer_facts(m_root, nullptr).nvidia_driver);
  }
  fs::remove_all(m_root / "proc");
  fs::remove_all(m_root / "sys");
  touch("sys/module/nouveau/refcnt");  // the open-source driver is not the one with the fault
  EXPECT_FALSE(read_renderer_facts(m_root, nullptr).nvidia_driver);
}

}  // namespace
}  // namespace orvanto::shell
