#include "shell/renderer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <system_error>
#include <vector>

namespace orvanto::shell {

namespace {

namespace fs = std::filesystem;

RendererChoice overridden(AccelerationPolicy policy, DmabufRenderer dmabuf, std::string reason) {
  return {.policy = policy, .dmabuf = dmabuf, .reason = std::move(reason), .warning = {}};
}

// The choice without an override. Frame rate of the live page comes first: on this project's measurements the
// engine's default policy drew the 3D office about 1.2 to 1.3 times as fast as the non-accelerated one even where the
// only OpenGL is a software rasteriser, so every automatic choice keeps it; only the DMA-BUF renderer is turned
// off where it is known to fail.
RendererChoice automatic(const RendererFacts& facts) {
  RendererChoice choice;
  if (facts.nvidia_driver) {
    choice.dmabuf = DmabufRenderer::Off;
    choice.reason =
        "the proprietary NVIDIA driver is loaded, on which the engine's DMA-BUF renderer leaves the "
        "window blank";
  } else if (facts.render_node.empty()) {
    choice.reason =
        "no GPU render node: the engine's default draws WebGL with a software rasteriser, faster "
        "than its non-accelerated policy";
  } else if (!facts.render_node_usable) {
    choice.dmabuf = DmabufRenderer::Off;
    choice.reason = facts.render_node +
                    " cannot be opened for reading and writing, so the DMA-BUF renderer "
                    "could not allocate its buffers on it";
  } else if (facts.render_node_software) {
    choice.reason = facts.render_node + " is driven by " + facts.render_node_driver +
                    ", which draws in software: the engine's default is still the faster policy there";
  } else {
    std::string driver = facts.render_node_driver.empty() ? "" : " (" + facts.render_node_driver + ")";
    choice.reason = facts.render_node + driver + " is usable";
  }
  return choice;
}

// The render nodes in /dev/dri, lowest number first (renderD128 is the first GPU).
std::vector<std::string> render_nodes(const fs::path& dri) {
  std::vector<std::string> names;
  std::error_code error;
  for (fs::directory_iterator it(dri, error), end; !error && it != end; it.increment(error)) {
    std::string name = it->path().filename().string();
    if (name.starts_with("renderD")) names.push_back(std::move(name));
  }
  std::ranges::sort(names, [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return names;
}

bool opens_read_write(const fs::path& node) {
  int fd = ::open(node.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::string driver_name(const fs::path& device) {
  std::error_code error;
  fs::path target = fs::read_symlink(device / "driver", error);
  return error ? std::string() : target.filename().string();
}

// Drivers whose nodes have no renderer of their own. A virtual GPU renders on the host only when the host offers
// 3D (the virtio device's feature bit 0, VIRTIO_GPU_F_VIRGL); otherwise the graphics library draws in software.
bool is_software_driver(const std::string& driver, const fs::path& device) {
  if (driver == "vgem" || driver == "vkms") return true;
  if (driver != "virtio_gpu") return false;
  std::ifstream features(device / "features");
  char first = 0;
  return features.get(first) && first == '0';
}

}  // namespace

RendererChoice choose_renderer(const RendererFacts& facts) {
  std::string_view requested = facts.requested ? std::string_view(*facts.requested) : std::string_view();
  if (requested == "software") {
    return overridden(AccelerationPolicy::Never, DmabufRenderer::Off,
                      std::string(RENDERER_VARIABLE) + "=software: the GPU is left alone");
  }
  if (requested == "gpu") {
    std::string reason = std::string(RENDERER_VARIABLE) + "=gpu: accelerated, whatever the machine offers";
    if (facts.nvidia_driver) reason += " (the NVIDIA driver's blank windows are not worked around)";
    return overridden(AccelerationPolicy::Always, DmabufRenderer::Keep, std::move(reason));
  }
  RendererChoice choice = automatic(facts);
  if (!requested.empty() && requested != "auto") {
    choice.warning = std::string(RENDERER_VARIABLE) + "=" + std::string(requested) +
                     " is not one of auto, gpu, software; choosing automatically";
  }
  return choice;
}

RendererFacts read_renderer_facts(const fs::path& root, const char* requested) {
  RendererFacts facts;
  if (requested != nullptr) facts.requested = requested;
  std::error_code error;
  facts.nvidia_driver =
      fs::exists(root / "proc/driver/nvidia/version", error) || fs::exists(root / "sys/module/nvidia_drm", error);
  auto nodes = render_nodes(root / "dev/dri");
  if (nodes.empty()) return facts;
  fs::path node = root / "dev/dri" / nodes.front();
  facts.render_node = "/dev/dri/" + nodes.front();
  facts.render_node_usable = opens_read_write(node);
  fs::path device = root / "sys/class/drm" / nodes.front() / "device";
  facts.render_node_driver = driver_name(device);
  facts.render_node_software = is_software_driver(facts.render_node_driver, device);
  return facts;
}

std::string describe_renderer_choice(const RendererChoice& choice) {
  std::string text = "orvanto-studio: renderer: ";
  switch (choice.policy) {
    case AccelerationPolicy::EngineDefault:
      text += "engine default";
      break;
    case AccelerationPolicy::Always:
      text += "accelerated";
      break;
    case AccelerationPolicy::Never:
      text += "not accelerated";
      break;
  }
  text += choice.dmabuf == DmabufRenderer::Off ? ", DMA-BUF renderer off" : "";
  return text + " (" + choice.reason + ")";
}

}  // namespace orvanto::shell
