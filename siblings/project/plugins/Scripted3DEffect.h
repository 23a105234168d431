#pragma once
// A deterministic 3D effect: it yields the records it was given for a
// frame (fresh copies each call, as a generator makes new ones) and notes
// every call. Frames without records yield nothing.
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "siblings/project/plugins/Abstract3DEffect.h"

namespace kavo::project {

class Scripted3DEffect : public Abstract3DEffect {
 public:
  struct Call {
    bool span = false;
    int spanStart = 0;
    int spanEnd = 0;
    int frame = 0;
  };

  explicit Scripted3DEffect(const zytl::ZyID& guid = zytl::ZyID()) : guid_(guid) {}
  // Copies take the records and the calls noted so far.
  Scripted3DEffect(const Scripted3DEffect& other);
  Scripted3DEffect& operator=(const Scripted3DEffect& other);

  zytl::ZyID GUID() const override { return guid_; }
  void Generate(kavo::lumo::lib::Renderer* renderer, const std::shared_ptr<Project>& project,
                const std::shared_ptr<CompositionAsset>& composition, const std::shared_ptr<AbstractLayer>& layer,
                int frame, ParticleList& out) override;
  void GenerateSpan(kavo::lumo::lib::Renderer* renderer, const std::shared_ptr<Project>& project,
                    const std::shared_ptr<CompositionAsset>& composition, const std::shared_ptr<AbstractLayer>& layer,
                    int spanStart, int spanEnd, int frame, ParticleList& out) override;

  // The records of layer-relative `frame` (replacing earlier ones).
  void SetRecords(int frame, std::vector<ParticleData> records);
  std::vector<Call> Calls() const;

 private:
  void Yield(int frame, ParticleList& out) const;

  zytl::ZyID guid_;
  mutable std::mutex lock_;
  std::map<int, std::vector<ParticleData>> records_;
  std::vector<Call> calls_;
};

}  // namespace kavo::project
