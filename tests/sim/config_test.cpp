// The simulator's settings: accepted values and the refusals that name the variable.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "pc/sim/config.h"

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
}

TEST(ConfigTest, AcceptedValues) {
    Env env{{"TARNWICK_SIM_CPU", "v86"},          {"TARNWICK_SIM_VIDEO_MODE", "7"},
            {"TARNWICK_SIM_FAR_HEAP", "655360"},   {"TARNWICK_SIM_KEYS", ""},
            {"TARNWICK_SIM_CARD", "/tmp/card.bin"}, {"TARNWICK_SIM_PRINTER", "lpt.txt"}};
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
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::string(k.variable) + "=" + k.value);
        Env env{{k.variable, k.value}};
        sim::Config c;
        sim::ConfigError e;
        EXPECT_FALSE(sim::read_config(lookup, &env, c, e));
        EXPECT_EQ(e.variable, k.variable);
        EXPECT_NE(e.message.find(k.variable), std::string::npos) << e.message;
        EXPECT_NE(e.message.find(k.accepted), std::string::npos) << e.message;
    }
}

}  // namespace
