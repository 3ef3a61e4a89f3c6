// The simulator's settings: accepted values and the refusals that name the variable.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "pc/sim/host/config.h"
#include "tests/support/table.h"

namespace {

using Env = std::map<std::string, std::string>;

const char* lookup(const char* name, void* context) {
    const Env& env = *static_cast<const Env*>(context);
    const auto it = env.find(name);
    return it == env.end() ? nullptr : it->second.c_str();
}

TEST(ConfigTest, DefaultsWhenNothingIsSet) {
    Env env;
    sim::Config c;
    sim::ConfigError e;
    ASSERT_TRUE(sim::read_config(lookup, &env, c, e));
    EXPECT_EQ(c.cpu, sim::CpuMode::Real);
    EXPECT_EQ(c.video_mode, 3);
    EXPECT_FALSE(c.far_heap_bytes);
    EXPECT_FALSE(c.keys);
    EXPECT_TRUE(c.card_path.empty());
    EXPECT_EQ(c.chip, "sst29ee010");
    EXPECT_EQ(c.fault.kind, sim::ChipFaultKind::None);
    EXPECT_EQ(c.timing, sim::ChipTimingMode::Typical);
    EXPECT_EQ(c.shadow, sim::ShadowMode::Off);
}

TEST(ConfigTest, AcceptedValues) {
    Env env{{"TARNWICK_SIM_CPU", "v86"},          {"TARNWICK_SIM_VIDEO_MODE", "7"},
            {"TARNWICK_SIM_FAR_HEAP", "655360"},   {"TARNWICK_SIM_KEYS", ""},
            {"TARNWICK_SIM_CARD", "/tmp/card.bin"}, {"TARNWICK_SIM_PRINTER", "lpt.txt"},
            {"TARNWICK_SIM_CHIP", "w29ee011"},     {"TARNWICK_SIM_FAULT", "weak:0x100"},
            {"TARNWICK_SIM_TIMING", "worst"},      {"TARNWICK_SIM_SHADOW", "readwrite"}};
    sim::Config c;
    sim::ConfigError e;
    ASSERT_TRUE(sim::read_config(lookup, &env, c, e)) << e.message;
    EXPECT_EQ(c.cpu, sim::CpuMode::Virtual8086);
    EXPECT_EQ(c.video_mode, 7);
    EXPECT_EQ(c.far_heap_bytes, 655360u);
    ASSERT_TRUE(c.keys) << "set, even empty, means headless";
    EXPECT_EQ(*c.keys, "");
    EXPECT_EQ(c.card_path, "/tmp/card.bin");
    EXPECT_EQ(c.printer_path, "lpt.txt");
    EXPECT_EQ(c.chip, "w29ee011");
    EXPECT_EQ(c.fault.kind, sim::ChipFaultKind::WeakByte);
    EXPECT_EQ(c.fault.weak_offset, 0x100u);
    EXPECT_EQ(c.timing, sim::ChipTimingMode::Worst);
    EXPECT_EQ(c.shadow, sim::ShadowMode::ReadWrite);
}

TEST(ConfigTest, EveryChipRowAndFaultCanBeChosen) {
    const char* const chips[] = {"sst29ee010", "w29ee011", "at29c010a", "rom"};
    const std::pair<const char*, sim::ChipFaultKind> faults[] = {
        {"stuck-write", sim::ChipFaultKind::StuckWrite}, {"slow", sim::ChipFaultKind::Slow},
        {"weak:131071", sim::ChipFaultKind::WeakByte}, {"ignore-id-exit", sim::ChipFaultKind::IgnoreIdExit}};
    struct Case {
        const char* chip;
        const char* fault;
        sim::ChipFaultKind kind;
    };
    std::vector<Case> cases;
    for (const char* chip : chips)
        for (const auto& [fault, kind] : faults) cases.push_back({chip, fault, kind});
    const auto name = [](const Case& c) { return std::string(c.chip) + " " + c.fault; };
    testing_support::for_each_case(cases, name, [&](const Case& k) {
        Env env{{"TARNWICK_SIM_CHIP", k.chip}, {"TARNWICK_SIM_FAULT", k.fault}};
        sim::Config c;
        sim::ConfigError e;
        ASSERT_TRUE(sim::read_config(lookup, &env, c, e)) << e.message;
        EXPECT_EQ(c.chip, k.chip);
        EXPECT_EQ(c.fault.kind, k.kind);
    });
}

TEST(ConfigTest, UnusableValuesAreRefusedByName) {
    struct Case { const char* variable; const char* value; const char* accepted; };
    const Case cases[] = {
        {"TARNWICK_SIM_CPU", "Real", "real, protected or v86"},
        {"TARNWICK_SIM_CPU", "386", "real, protected or v86"},
        {"TARNWICK_SIM_VIDEO_MODE", "13", "3 (colour) or 7 (monochrome)"},
        {"TARNWICK_SIM_VIDEO_MODE", "3 ", "3 (colour) or 7 (monochrome)"},
        {"TARNWICK_SIM_FAR_HEAP", "655361", "0 to 655360"},
        {"TARNWICK_SIM_FAR_HEAP", "-1", "0 to 655360"},
        {"TARNWICK_SIM_FAR_HEAP", "64k", "0 to 655360"},
        {"TARNWICK_SIM_FAR_HEAP", "99999999999999999999999", "0 to 655360"},
        {"TARNWICK_SIM_FAR_HEAP", " 100", "0 to 655360"},
        {"TARNWICK_SIM_FAR_HEAP", "+100", "0 to 655360"},
        {"TARNWICK_SIM_CHIP", "SST29EE010", "sst29ee010, w29ee011, at29c010a or rom"},
        {"TARNWICK_SIM_CHIP", "29ee010", "sst29ee010, w29ee011, at29c010a or rom"},
        {"TARNWICK_SIM_FAULT", "stuck", "stuck-write, slow, ignore-id-exit, weak:OFFSET"},
        {"TARNWICK_SIM_FAULT", "power-cut:1024", "power-cut:PAGE (a page, decimal or 0x hex, below 1024)"},
        {"TARNWICK_SIM_FAULT", "weak:131072", "below 131072"},
        {"TARNWICK_SIM_FAULT", "weak:-3", "below 131072"},
        {"TARNWICK_SIM_FAULT", "weak:0x0x10", "below 131072"},
        {"TARNWICK_SIM_FAULT", "weak:0x", "below 131072"},
        {"TARNWICK_SIM_FAULT", "weak: 16", "below 131072"},
        {"TARNWICK_SIM_FAULT", "weak:99999999999999999999", "below 131072"},
        {"TARNWICK_SIM_TIMING", "slow", "typical (the datasheets' typical times) or worst"},
        {"TARNWICK_SIM_SHADOW", "on", "off, read (reads from a RAM copy, writes reach the card) or readwrite"},
        {"TARNWICK_SIM_TIMING", "WORST", "typical (the datasheets' typical times) or worst"},
        {"TARNWICK_SIM_PCI", "1234:111", "VVVV:DDDD"},
        {"TARNWICK_SIM_PCI", "1234-1111", "VVVV:DDDD"},
        {"TARNWICK_SIM_PCI", "1234:1111,", "VVVV:DDDD"},
        {"TARNWICK_SIM_PCI", "1234:1111/1af4", "VVVV:DDDD/SSSS:SSSS"},
        {"TARNWICK_SIM_PCI", "ffff:1111", "VVVV:DDDD"},
        // Set but empty is no setting's value: never taken for unset.
        {"TARNWICK_SIM_CHIP", "", "sst29ee010, w29ee011, at29c010a or rom"},
        {"TARNWICK_SIM_FAULT", "", "stuck-write"},
        {"TARNWICK_SIM_TIMING", "", "typical"},
        {"TARNWICK_SIM_SHADOW", "", "off, read"},
        {"TARNWICK_SIM_CPU", "", "real, protected or v86"},
        {"TARNWICK_SIM_VIDEO_MODE", "", "3 (colour) or 7 (monochrome)"},
        {"TARNWICK_SIM_FAR_HEAP", "", "0 to 655360"},
        {"TARNWICK_SIM_PCI", "", "VVVV:DDDD"},
        {"TARNWICK_SIM_CARD", "", "a card file (unset: the default card)"},
        {"TARNWICK_SIM_SCREENS", "", "a file for the screens"},
        {"TARNWICK_SIM_TRACE", "", "a file for the trace"},
        {"TARNWICK_SIM_PRINTER", "", "a file for the printer's output"},
    };
    const auto case_name = [&](const Case& k) { return std::string(k.variable) + "=" + k.value; };
    testing_support::for_each_case(cases, case_name, [&](const Case& k) {
        Env env{{k.variable, k.value}};
        sim::Config c;
        sim::ConfigError e;
        EXPECT_FALSE(sim::read_config(lookup, &env, c, e));
        EXPECT_EQ(e.variable, k.variable);
        EXPECT_NE(e.message.find(k.variable), std::string::npos) << e.message;
        EXPECT_NE(e.message.find(k.accepted), std::string::npos) << e.message;
    });
}

}  // namespace
