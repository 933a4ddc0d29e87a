/*
 * Checks a parameter set one rule after another and returns the code of the first rule that stops
 * it, leaving the set itself untouched. param_validate asks its questions and tests the periods,
 * then weighs the byte estimates, and hands over to channel_rules only when all of that has
 * passed. Questions and texts go through the RuleAsk handed in; SideRuleAsk shows them as boxes.
 * In channel_rules the order of the channels matters, since each logged channel is judged against
 * logged ones before it.
 */
#include "common/formats/param_rules.h"

#include <cstdio>

#include "common/core/program_side.h"
#include "common/formats/vp_help.h"

namespace qlx {
namespace {

std::string format(const char* fmt, unsigned a, unsigned b = 0, unsigned c = 0) {
  char buf[160];
  std::snprintf(buf, sizeof buf, fmt, a, b, c);
  return buf;
}

bool is_wireless(uint32_t type) {
  return type == 100 || type == 110 || type == 111 || type == 112;
}

}  // namespace

bool SideRuleAsk::ask(const std::string& text) {
  return program_side().show_box(MsgLevel::Question, "Question", text, Buttons::OkCancel) ==
         ANSWER_OK;
}

// Only level 3 shows as an error; any other level shows as information.
void SideRuleAsk::message(int level, const std::string& text) {
  program_side().show_box(level == 3 ? MsgLevel::Error : MsgLevel::Info,
                          level == 3 ? "Error" : "Information", text, Buttons::Ok);
}

// The byte counts only; a set read from a file may hold a housekeeping counter of 0, which
// the estimates refuse, and the counts do not depend on it.
static DeviceEstimates byte_counts(const DNode& node) {
  DNode n = node;
  if (n.user.hkd_reload_value == 0) n.user.hkd_reload_value = 1;
  DeviceEstimates est;
  IdentifyValues none;
  estimates_compute(n, none, est, 0);
  return est;
}

int live_frame_bytes(const DNode& node) {
  DeviceEstimates est = byte_counts(node);
  // A live frame carries the logged channels' values and the live housekeeping values
  // together; their sum is what has to fit.
  return int(est.channel_bytes + est.live_hk_bytes);
}

int param_validate(const DNode& node, const DNode& opened, const RemoteFlags& rf, RuleAsk& ask) {
  const DNodeUser& u = node.user;
  if (rf.remote_mode && rf.clear_pending_req &&
      !ask.ask("Remove all (old and current) pending Changes? OK?")) {
    return RULES_GLOBAL;
  }
  if (u.stopmode == 0xEE && !ask.ask("Data Recording disabled! OK?")) return RULES_GLOBAL;
  if (!(u.userbits & 1) && !ask.ask("'Radio OFF' after Reset! OK?")) return RULES_GLOBAL;
  if (u.memorymode != opened.user.memorymode) {
    ask.message(1, "Memory Mode changed. Don't forget to 'Clear Logger'");
  }
  // The period counts in 2-second steps: 30 is one minute and 43200 is 24 hours (86400 s), both
  // still accepted.
  if (u.periode_2sec == 0) {
    ask.message(3, "Period must be >= 2 sec");
    return RULES_GLOBAL;
  }
  if (u.periode_2sec <= 30) {
    ask.message(1, "Period <= 1 Minute is OK, but regard Memory Size and Battery Lifetime");
  }
  if (u.periode_2sec > 43200) {
    ask.message(3, "Period must be <= 24 hr");
    return RULES_GLOBAL;
  }
  if (u.periode_offset >= u.periode_2sec) {
    ask.message(3, "Period Offset must be < Period");
    return RULES_GLOBAL;
  }
  // No test for the minimum is needed: the smallest value other than 0 is 1, which is already 2
  // seconds.
  if (u.periode_alarm != 0 && u.periode_alarm > u.periode_2sec) {
    ask.message(3, "Alarm Period must be 0 (= Off) or <= Period and >= 2 sec");
    return RULES_GLOBAL;
  }
  const DNodeGsmEtal& g = node.gsm_etal;
  if ((node.os.gsm_typ & 1) && g.gsm_mode != 0 && !(g.gsm_bits & 0x84) &&
      g.gsm_periode2 < u.periode_2sec) {
    ask.message(3, "INTERNET Period < Measure Period (See 'Network')");
    return RULES_GLOBAL;
  }
  DeviceEstimates est = byte_counts(node);
  // A set without channels, or one with recording disabled, may have no channel bytes.
  if (est.channel_bytes == 0 && node.os.anz_lkan != 0 && u.stopmode != 0xEE) {
    ask.message(3, "No channels activated");
    return RULES_GLOBAL;
  }
  if (u.livemode != 0 && live_frame_bytes(node) > LIVE_FRAME_MAX) {
    ask.message(3, "Too many active Channels for Live-Mode");
    return RULES_LIVE;
  }
  return channel_rules(node, ask);
}

int channel_rules(const DNode& node, RuleAsk& ask) {
  // -1 stands for no previous channel; 64 bits hold it beside any 32-bit unsigned value.
  int64_t prev_type = -1, prev_sno = -1, prev_bits = -1;
  int n = int(node.os.anz_lkan < PAR_CHANNELS ? node.os.anz_lkan : PAR_CHANNELS);
  for (int c = 0; c < n; ++c) {
    const DNodeChannel& ch = node.channel[c];
    // Channels that are not logged leave the prev_ values alone, so channel 3 is compared with
    // channel 1 when 2 is not logged.
    if (!(ch.action & ACTION_LOG)) continue;
    bool cached = ch.action & ACTION_CACHED;
    if (!cached && is_wireless(ch.physkan)) {
      for (int j = 0; j < c; ++j) {
        const DNodeChannel& o = node.channel[j];
        if ((o.action & ACTION_LOG) && !(o.action & ACTION_CACHED) && o.sno24 == ch.sno24) {
          ask.message(3, format("Serial No. #%06X (Channel #%d and #%d) ", ch.sno24, c + 1, j + 1));
          return RULES_CHANNEL;
        }
      }
    }
    if (ch.physkan == 120 || ch.physkan == 101) {
      // A cached channel must follow a logged one of the same type, so the first of a run is
      // refused.
      if (prev_type != ch.physkan && cached) {
        ask.message(
            3, format("No Cached Values on Channel #%d. Disable \"No Measure...\"-Flag.", c + 1));
        return RULES_CHANNEL;
      }
      if (prev_type == ch.physkan && prev_sno == ch.sno24 && prev_bits == ch.messbits && !cached) {
        ask.message(3, format("Channel #%d seems to measure same Values as previous "
                              "Channel.\nSet \"No Measure...\"-Flag to use Cached Values.",
                              c + 1));
        return RULES_CHANNEL;
      }
      // A cached channel keeps the serial and bits of the last measuring one: measured, cached,
      // then measured again with the same two is still refused.
      if (!cached) {
        prev_sno = ch.sno24;
        prev_bits = ch.messbits;
      }
      prev_type = ch.physkan;
    } else {
      // Any other type breaks the run, so a cached 120 right after it is refused.
      prev_type = prev_sno = prev_bits = -1;
    }
  }
  return RULES_OK;
}

}  // namespace qlx
