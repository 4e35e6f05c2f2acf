#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How the web engine draws the studio's live 3D page. The choice is made once at start, from plain facts about
// the machine, so that it can be tested as a table without a GPU; the GTK backend applies it.
namespace orvanto::shell {

// The environment variable with which a user overrides the choice: auto, gpu or software.
inline constexpr std::string_view RENDERER_VARIABLE = "ORVANTO_STUDIO_RENDERER";

// What the machine offers, read once at start.
struct RendererFacts {
  // The first GPU render node, such as "/dev/dri/renderD128"; empty when there is none.
  std::string render_node;
  // The node opened for reading and writing, as the engine must open it to allocate buffers on it.
  bool render_node_usable = false;
  // The kernel driver behind the node ("i915", "amdgpu", "vgem"); empty when unknown.
  std::string render_node_driver;
  // The node's driver renders nothing itself: the graphics library falls back to a software rasteriser on it.
  bool render_node_software = false;
  // The proprietary NVIDIA kernel driver is loaded.
  bool nvidia_driver = false;
  // The value of ORVANTO_STUDIO_RENDERER when it is set.
  std::optional<std::string> requested;
};

// The engine's hardware-acceleration policy for the web view.
enum class AccelerationPolicy { EngineDefault, Always, Never };
// Whether the engine keeps its DMA-BUF renderer where it can use it, or has it turned off (for the engine only).
enum class DmabufRenderer { Keep, Off };

struct RendererChoice {
  AccelerationPolicy policy = AccelerationPolicy::EngineDefault;
  DmabufRenderer dmabuf = DmabufRenderer::Keep;
  // Why: one sentence for the start-up line on standard error.
  std::string reason;
  // A complaint about the user's override (an unknown value, which counts as auto); empty when there is none.
  std::string warning;
};

// Chooses the renderer from the facts. Never fails: an unknown override is reported in `warning` and ignored.
RendererChoice choose_renderer(const RendererFacts& facts);

// Reads the facts under `root` ("/" in the program; a fixture folder in tests): /dev/dri/renderD*,
// /sys/class/drm/<node>/device/driver and, for virtual GPUs, the device's feature bits, /proc/driver/nvidia/version
// and /sys/module/nvidia_drm. `requested` is the override's value, or null when it is not set.
RendererFacts read_renderer_facts(const std::filesystem::path& root, const char* requested);

// The line written once to standard error at start: the choice, then the reason.
std::string describe_renderer_choice(const RendererChoice& choice);

}  // namespace orvanto::shell
