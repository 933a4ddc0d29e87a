#pragma once
// The checks a parameter set passes before it is sent or saved: the global rules (periods,
// recording, radio, network period, channels, live mode) and the channel rules (duplicate
// sensors, cached values). Questions and messages go through RuleAsk, so the dialog, the
// headless tool and tests each answer them their own way.
#include <string>
#include <vector>

#include "common/formats/d_node.h"
#include "common/formats/remote_flags.h"

namespace qlx {

class RuleAsk {
 public:
  virtual ~RuleAsk() = default;
  // An OK/Cancel question; true for OK.
  virtual bool ask(const std::string& text) = 0;
  // A box to acknowledge: 1 Info, 3 Error.
  virtual void message(int level, const std::string& text) = 0;
};

// Asks through program_side: caption "Question", OK and Cancel.
class SideRuleAsk : public RuleAsk {
 public:
  bool ask(const std::string& text) override;
  void message(int level, const std::string& text) override;
};

constexpr int RULES_OK = 0;
constexpr int RULES_CHANNEL = 1;  // a channel rule failed
constexpr int RULES_GLOBAL = 2;   // a global rule failed, or a question was declined
constexpr int RULES_LIVE = -2;    // too many bytes for a live frame
constexpr int LIVE_FRAME_MAX = 126;

// The bytes of one live frame: the logged channels' values and the live housekeeping values.
int live_frame_bytes(const DNode& node);

// All rules in their order; `opened` is the set as the dialog opened (memory-mode change).
int param_validate(const DNode& node, const DNode& opened, const RemoteFlags& rf, RuleAsk& ask);
// The channel rules alone: RULES_OK or RULES_CHANNEL.
int channel_rules(const DNode& node, RuleAsk& ask);

// The same rules for a path without a person to ask: every path that writes a set runs
// them, so a set the dialog would refuse is never written. A question counts as answered
// OK when questions_confirmed, else the set breaks it. Notes (the rules' information boxes
// and the confirmed questions) go into *notes when given.
struct RuleBreak {
  std::string text;       // the message of the first rule the set breaks, on one line; empty: none
  bool question = false;  // it was a question left unconfirmed
  bool broken() const { return !text.empty(); }
};
RuleBreak param_rule_broken(const DNode& node, const DNode& opened, const RemoteFlags& rf,
                            bool questions_confirmed, std::vector<std::string>* notes = nullptr);

}  // namespace qlx
