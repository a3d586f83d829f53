/*
 * Simulates ad loads from scripted outcomes and records what callers do. A load notes the unit id,
 * takes the next outcome at once, and passes the result to Deliver, which posts it or runs it
 * inside the call. The SDK and its banner views share one state object, so a view can still load
 * after the SDK is gone. Records are shared too, and the ads and views update them as they are
 * used.
 */
#include "engine/sdk/fake_ad_sdk.h"

#include "engine/sdk/dispatch.h"

namespace engine::sdk {

namespace detail {
struct FakeAdState {
  std::map<AdKind, std::deque<AdOutcome>> queued;
  std::map<AdKind, AdOutcome> defaults;
  bool deliver_inside = false;
  std::map<AdKind, std::vector<std::string>> loads;
  std::map<AdKind, std::vector<std::shared_ptr<FakeAdRecord>>> records;
  std::vector<std::shared_ptr<FakeBannerRecord>> banners;
  Ref<FakeAppOpenAd> last_app_open;
  Ref<FakeInterstitialAd> last_interstitial;
  Ref<FakeRewardedAd> last_rewarded;
  Ref<FakeBannerView> last_banner;

  // Queued outcomes go first, in order, then the kind's default, then a loaded ad. With Failed and
  // Loaded queued and Empty as default, the third load gets Empty.
  AdOutcome Next(AdKind kind) {
    auto& q = queued[kind];
    if (!q.empty()) {
      AdOutcome o = q.front();
      q.pop_front();
      return o;
    }
    auto it = defaults.find(kind);
    return it != defaults.end() ? it->second : AdOutcome::Loaded();
  }

  void Deliver(std::function<void()> f) {
    // The switch is read at delivery, so changing it does not affect results already posted.
    if (deliver_inside) {
      f();
    } else {
      Dispatch(std::move(f));
    }
  }
};
}  // namespace detail

namespace {
template <class Fake, class Ad>
void LoadFake(detail::FakeAdState& s, AdKind kind, const std::string& unit_id, AdLoadCallback<Ad> done,
              Ref<Fake>& last) {
  // Noted before the outcome is known, so failed and empty loads count as well.
  s.loads[kind].push_back(unit_id);
  const AdOutcome outcome = s.Next(kind);
  std::unique_ptr<Fake> ad;
  if (outcome.kind == AdOutcome::Kind::Ad) {
    auto record = std::make_shared<FakeAdRecord>();
    record->kind = kind;
    record->unit_id = unit_id;
    s.records[kind].push_back(record);
    ad = std::make_unique<Fake>(record);
    // Set only when an ad is made: after a failed load the previous ad remains the latest. It is
    // also set before delivery, so a test can reach an ad still on its way.
    last = Ref<Fake>(ad.get());
  }
  // std::function needs a copyable callable: the ad travels in a shared holder.
  auto holder = std::make_shared<std::unique_ptr<Fake>>(std::move(ad));
  s.Deliver([holder, outcome, done = std::move(done)] {
    std::optional<AdError> error;
    if (outcome.kind == AdOutcome::Kind::Error) error = outcome.error;
    // An ad outcome passes the ad and no error, an error outcome passes null and the error, and
    // Nothing passes neither. Moving out of the holder empties it, so the action can hand over the
    // ad only once. Without a done the ad dies with the holder, and its record is marked
    // destroyed.
    if (done) done(std::unique_ptr<Ad>(std::move(*holder)), error);
  });
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// FakeBannerView

void FakeBannerView::Load(const AdRequest&) {
  // A load on a destroyed view is not counted and takes no outcome from the queue.
  if (record_->destroyed) return;
  ++record_->loads;
  state_->loads[AdKind::Banner].push_back(record_->unit_id);
  const AdOutcome outcome = state_->Next(AdKind::Banner);
  Ref<FakeBannerView> self(this);
  state_->Deliver([self, outcome] {
    FakeBannerView* view = self.Get();
    if (!view) return;
    // At most one of the two conditions holds, and Nothing matches neither. The view is therefore
    // not touched again after a handler that may have deleted it.
    if (outcome.kind == AdOutcome::Kind::Ad) view->FireLoaded();
    if (outcome.kind == AdOutcome::Kind::Error) view->FireLoadFailed(outcome.error);
  });
}

void FakeBannerView::Show() {
  if (record_->destroyed) return;
  // Counts calls, not changes: two Show calls in a row give two shows while visible simply stays
  // true.
  ++record_->shows;
  record_->visible = true;
}

void FakeBannerView::Hide() {
  if (record_->destroyed) return;
  ++record_->hides;
  record_->visible = false;
}

void FakeBannerView::FireLoaded() {
  // The flag lives in the record, which Destroy and the destructor both set.
  if (!record_->destroyed) Emit(Loaded);
}
void FakeBannerView::FireLoadFailed(AdError error) {
  if (!record_->destroyed) Emit(LoadFailed, error);
}
void FakeBannerView::FirePaid(AdValue value) {
  if (!record_->destroyed) Emit(Paid, value);
}
void FakeBannerView::FireImpression() {
  if (!record_->destroyed) Emit(ImpressionRecorded);
}
void FakeBannerView::FireClicked() {
  if (!record_->destroyed) Emit(Clicked);
}

// ---------------------------------------------------------------------------------------------
// FakeAdSdk

FakeAdSdk::FakeAdSdk() : state_(std::make_shared<detail::FakeAdState>()) {}
FakeAdSdk::~FakeAdSdk() = default;

void FakeAdSdk::LoadAppOpenAd(const std::string& unit_id, const AdRequest&, AdLoadCallback<AppOpenAd> done) {
  LoadFake<FakeAppOpenAd, AppOpenAd>(*state_, AdKind::AppOpen, unit_id, std::move(done), state_->last_app_open);
}

void FakeAdSdk::LoadInterstitialAd(const std::string& unit_id, const AdRequest&,
                                   AdLoadCallback<InterstitialAd> done) {
  LoadFake<FakeInterstitialAd, InterstitialAd>(*state_, AdKind::Interstitial, unit_id, std::move(done),
                                               state_->last_interstitial);
}

void FakeAdSdk::LoadRewardedAd(const std::string& unit_id, const AdRequest&, AdLoadCallback<RewardedAd> done) {
  LoadFake<FakeRewardedAd, RewardedAd>(*state_, AdKind::Rewarded, unit_id, std::move(done), state_->last_rewarded);
}

// Creating a view takes no outcome and counts as no load; that happens in the view's Load. The
// record is shared between the list and the view, so it outlives the view.
std::unique_ptr<BannerView> FakeAdSdk::CreateBannerView(const std::string& unit_id, AdSize size, AdPosition position) {
  auto record = std::make_shared<FakeBannerRecord>();
  record->unit_id = unit_id;
  record->size = size;
  record->position = position;
  state_->banners.push_back(record);
  auto view = std::make_unique<FakeBannerView>(record, state_);
  state_->last_banner = Ref<FakeBannerView>(view.get());
  return view;
}

void FakeAdSdk::QueueOutcome(AdKind kind, AdOutcome outcome) { state_->queued[kind].push_back(std::move(outcome)); }

void FakeAdSdk::QueueOutcomes(AdKind kind, std::initializer_list<AdOutcome> outcomes) {
  for (const auto& o : outcomes) QueueOutcome(kind, o);
}

// Used only when the kind's queue is empty, so outcomes already queued still come first.
void FakeAdSdk::SetDefaultOutcome(AdKind kind, AdOutcome outcome) { state_->defaults[kind] = std::move(outcome); }
void FakeAdSdk::SetDeliverInsideCall(bool on) { state_->deliver_inside = on; }

int FakeAdSdk::LoadCount(AdKind kind) const {
  // Uses find because operator[] would insert an entry for a kind that was never loaded.
  auto it = state_->loads.find(kind);
  return it == state_->loads.end() ? 0 : static_cast<int>(it->second.size());
}

std::vector<std::string> FakeAdSdk::LoadUnitIds(AdKind kind) const {
  auto it = state_->loads.find(kind);
  return it == state_->loads.end() ? std::vector<std::string>{} : it->second;
}

// The list is a copy, but its entries point to the live records: a record fetched earlier still
// shows later calls. They are const so that tests can only read them.
std::vector<std::shared_ptr<const FakeAdRecord>> FakeAdSdk::Records(AdKind kind) const {
  std::vector<std::shared_ptr<const FakeAdRecord>> out;
  if (auto it = state_->records.find(kind); it != state_->records.end()) out.assign(it->second.begin(), it->second.end());
  return out;
}

std::vector<std::shared_ptr<const FakeBannerRecord>> FakeAdSdk::BannerRecords() const {
  return {state_->banners.begin(), state_->banners.end()};
}

// The pointers below are not owned. Ask again after anything that may delete the ad or view,
// instead of keeping one.
FakeAppOpenAd* FakeAdSdk::LastAppOpenAd() const { return state_->last_app_open.Get(); }
FakeInterstitialAd* FakeAdSdk::LastInterstitialAd() const { return state_->last_interstitial.Get(); }
FakeRewardedAd* FakeAdSdk::LastRewardedAd() const { return state_->last_rewarded.Get(); }
FakeBannerView* FakeAdSdk::LastBanner() const { return state_->last_banner.Get(); }

}  // namespace engine::sdk
