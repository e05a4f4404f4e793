/*
 * Compares whole injected scripts as text, so each newline and the order of the assignments count.
 * The main window's script sets the panel address and the boot language before the bridge, while
 * further windows get the address without the language. The last test searches the bridge text
 * itself.
 */
#include "src/main/panel_script.h"

#include <gtest/gtest.h>

#include <string>

#include "orvel/settings.h"
#include "src/main/core/start_url.h"

namespace orvel::shell {
namespace {

const std::string kBridge(DESKTOP_BRIDGE_JS);

TEST(PanelScript, MainWindowFormPublishesStartAddressAndBootLanguage) {
  // The query holds two quotes and one backslash, and each must gain a backslash to stay inside
  // the script's string literal.
  const std::string start = std::string(PLATFORM_ORIGIN) + "/app/x?q=\"a\\b\"";
  EXPECT_EQ(panel_init_script(start, "fa"),
            "window.__OV_PANEL_URL=\"" + std::string(PLATFORM_ORIGIN) +
                "/app/x?q=\\\"a\\\\b\\\"\";\nwindow.__OV_BOOT_LANG=\"fa\";\n" + kBridge);
  EXPECT_EQ(panel_init_script(DEFAULT_START_URL, ""),
            "window.__OV_PANEL_URL=\"" + DEFAULT_START_URL + "\";\nwindow.__OV_BOOT_LANG=\"\";\n" +
                kBridge);
}

TEST(PanelScript, FurtherWindowFormHasTheBuiltInAddressAndNoBootLanguage) {
  EXPECT_EQ(further_window_init_script(),
            "window.__OV_PANEL_URL=\"" + DEFAULT_START_URL + "\";\n" + kBridge);
}

TEST(PanelScript, BridgeCarriesThePlatformDomainAndBothParts) {
  EXPECT_NE(kBridge.find("var PLATFORM_DOMAIN = '" + std::string(settings::kPlatformDomain) + "';"),
            std::string::npos);
  EXPECT_EQ(kBridge.find("@ORVEL_"), std::string::npos);
  EXPECT_NE(kBridge.find("__ORVEL_DESKTOP_BRIDGE_INSTALLED__"), std::string::npos);
  EXPECT_NE(kBridge.find("__OV_SCOPE_GUARD__"), std::string::npos);
}

}  // namespace
}  // namespace orvel::shell
