/*
 * Fetches a picture from the web and turns it into a sprite for scripts. The coroutine checks the
 * address, waits for the request, then decodes the bytes; a refused address, a failed request or
 * undecodable data ends it with a log line and no callback. Scripts either take the routine and
 * start it themselves or name a component that runs it at once.
 */
#include "script_api/general_utils.h"

#include <cctype>

#include "content/coroutine_starter.h"
#include "engine/core/log.h"
#include "engine/net/web_request.h"

namespace {

bool IsWebAddress(const std::string& url) {
  std::string lower;
  for (char ch : url.substr(0, 8)) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0;
}

}  // namespace

// Both arguments are taken by value because the coroutine outlives the call that made it, and its
// frame needs copies that stay valid across the wait.
engine::Routine GeneralUtils::DownloadImage(std::string MediaUrl, SpriteCallback callback) {
  if (!IsWebAddress(MediaUrl)) {
    // Image addresses come from outside: they never name local files.
    engine::Log::Info("DownloadImage: '" + MediaUrl + "' is not an http or https address; nothing is downloaded.");
    co_return;
  }
  std::shared_ptr<engine::WebRequest> request = engine::WebRequest::Get(MediaUrl);
  request->SetTimeout(downloadTimeoutSeconds);
  request->Send();
  co_await request;
  if (request->IsNetworkError() || request->IsHttpError()) {
    engine::Log::Info(request->Error());
    co_return;
  }
  const engine::Bytes data = request->Data();
  engine::Texture2D* texture = engine::Texture2D::FromImage("DownloadedImage", data, engine::FilterMode::Point);
  if (!texture) {
    engine::Log::Info("DownloadImage: what '" + MediaUrl + "' sent is not a PNG or JPEG image; no sprite is made.");
    co_return;
  }
  texture->SetFilterMode(engine::FilterMode::Point);
  // At 100 pixels per unit, a 200 by 50 picture becomes a sprite of 2 by 0.5 units.
  engine::Sprite* sprite = engine::Sprite::Create(
      texture, engine::Rect{0, 0, static_cast<float>(texture->Width()), static_cast<float>(texture->Height())},
      engine::Vector2{0.5f, 0.5f}, 100.0f);
  if (sprite && callback) callback(sprite);
}

// True means only that the routine was started; the download's outcome comes later, through the
// callback or the log.
bool GeneralUtils::DownloadImageOn(engine::Component* runner, std::string MediaUrl, SpriteCallback callback) {
  if (!runner || !runner->IsActiveAndEnabled()) {
    engine::Log::Error("GeneralUtils.DownloadImage needs an active, enabled component to run on; nothing is downloaded.");
    return false;
  }
  runner->StartCoroutine(DownloadImage(std::move(MediaUrl), std::move(callback)));
  return true;
}

// Scripts get the routine as a ScriptRoutine to start with CoroutineStarter:StartCoroutine, or
// name the component to run it on as a third argument.
ENGINE_REGISTER_CLASS(GeneralUtils, "GeneralUtils") {
  c.StaticMethod("DownloadImage", [](std::string MediaUrl, GeneralUtils::SpriteCallback callback) {
    return std::make_shared<ScriptRoutine>(GeneralUtils::DownloadImage(std::move(MediaUrl), std::move(callback)));
  });
  c.StaticMethod("DownloadImage", [](std::string MediaUrl, GeneralUtils::SpriteCallback callback,
                                     engine::Component* runner) {
    return GeneralUtils::DownloadImageOn(runner, std::move(MediaUrl), std::move(callback));
  });
}
