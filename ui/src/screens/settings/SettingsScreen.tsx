// The settings tab: every choice of the user as rows in five sections, each change
// carried to the store or native command that owns it.
import MaterialCommunityIcons from "@expo/vector-icons/MaterialCommunityIcons";
import { useFocusEffect, useRouter } from "expo-router";
import { observer } from "mobx-react-lite";
import { useCallback, useState } from "react";
import { Pressable } from "react-native";

import { HeaderSpacer } from "@/chrome/Header";
import { AppSettings } from "@/config/AppSettings";
import { Content } from "@/components/Content";
import { openUrl } from "@/components/openUrl";
import { isShell } from "@/shell/bridge";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import { useTheme } from "@/theme/ThemeProvider";
import { PlatformInfos } from "@/utils/PlatformInfos";

import { DnsFiltersSheet, LanguageSheet, LocalNetworkSheet, ThemeSheet } from "./SettingsSheets";
import { SettingsRow, SettingsSection, SettingsSwitchRow, SettingsValueRow } from "./SettingsRows";
import { activeFilterCount } from "./dnsFilters";
import { UpdateRow } from "./UpdateRow";
import {
  useAutostartToggle,
  useCrashReportingRow,
  useDevMode,
  useUninstallRow,
  useWindowModeRow,
} from "./useSettingsState";

type Sheet = "theme" | "language" | "localNetwork" | "dnsFilters";

const showsUpdateRow = PlatformInfos.isAndroid || (PlatformInfos.isShell && !PlatformInfos.isLinux);

export const SettingsScreen = observer(function SettingsScreen() {
  const root = useRootStore();
  const { vpn } = root;
  const { t } = useI18n();
  const router = useRouter();
  const { preference, colors } = useTheme();
  const autostart = useAutostartToggle();
  const windowMode = useWindowModeRow();
  const crashReporting = useCrashReportingRow(t);
  const { devMode, tapSupportTitle } = useDevMode(root);
  const uninstall = useUninstallRow(root);
  const [sheet, setSheet] = useState<Sheet | null>(null);
  const closeSheet = () => setSheet(null);

  useFocusEffect(
    useCallback(() => {
      if (!isShell()) return;
      void vpn.syncDnsFilters();
      void vpn.syncAllowLocalNetwork();
    }, [vpn]),
  );

  const { settings } = vpn;
  const toggleSetting = (change: Parameters<typeof vpn.updateSettings>[0]) =>
    void vpn.updateSettings(change);
  const filterCount = activeFilterCount(settings.dnsFilters);

  return (
    <Content scroll testID="screen-settings">
      <HeaderSpacer />
      <SettingsSection title={t("settings.sections.app")} testID="settings-section-app">
        <SettingsValueRow
          icon="palette-outline"
          title={t("settings.preferences.theme")}
          value={t(`settings.preferences.themes.${preference}`)}
          onPress={() => setSheet("theme")}
          testID="settings-theme"
        />
        <SettingsValueRow
          icon="web"
          title={t("settings.preferences.language")}
          value={t("language.name")}
          onPress={() => setSheet("language")}
          testID="settings-language"
        />
        <SettingsSwitchRow
          icon="rocket-launch-outline"
          title={t("settings.vpn.autostartOnBoot")}
          subtitle={t("settings.vpn.autostartOnBootDesc")}
          value={autostart.enabled}
          onPress={() => void autostart.toggle()}
          testID="settings-autostart"
        />
        <SettingsSwitchRow
          icon="connection"
          title={t("settings.vpn.autoConnect")}
          subtitle={t("settings.vpn.autoConnectDesc")}
          value={settings.autoConnect}
          onPress={() =>
            toggleSetting({ autoConnect: !settings.autoConnect, reason: "settings-toggle" })
          }
          testID="settings-auto-connect"
        />
        {windowMode.row.shown ? (
          <SettingsSwitchRow
            icon="dock-window"
            title={t("settings.vpn.desktopMode")}
            subtitle={t("settings.vpn.desktopModeDesc")}
            value={windowMode.row.mode === null ? null : windowMode.row.mode === "window"}
            onPress={() => void windowMode.toggle()}
            testID="settings-window-mode"
          />
        ) : null}
      </SettingsSection>

      <SettingsSection
        title={t("settings.sections.connection")}
        testID="settings-section-connection"
      >
        <SettingsSwitchRow
          icon="server-network"
          title={t("settings.vpn.autoServer")}
          subtitle={t("settings.vpn.autoServerDesc")}
          value={settings.autoServer}
          onPress={() =>
            toggleSetting({ autoServer: !settings.autoServer, reason: "settings-toggle" })
          }
          testID="settings-auto-server"
        />
        <SettingsSwitchRow
          icon="lan"
          title={t("settings.vpn.localNetwork.title")}
          subtitle={t("settings.vpn.localNetwork.desc")}
          value={settings.allowLocalNetwork !== false}
          accessory={
            <Pressable
              accessibilityRole="button"
              accessibilityLabel={t("settings.vpn.localNetwork.infoTitle")}
              onPress={() => setSheet("localNetwork")}
              testID="settings-local-network-info"
            >
              <MaterialCommunityIcons
                name="information-outline"
                size={20}
                color={colors.textTertiary}
              />
            </Pressable>
          }
          onPress={() =>
            toggleSetting({
              allowLocalNetwork: settings.allowLocalNetwork === false,
              reason: "settings-toggle",
            })
          }
          testID="settings-local-network"
        />
        <SettingsValueRow
          icon="dns"
          title={t("settings.dnsFilters.title")}
          value={
            filterCount > 0 ? t("settings.dnsFilters.activeCount", { count: filterCount }) : null
          }
          onPress={() => setSheet("dnsFilters")}
          testID="settings-dns-filters"
        />
        {PlatformInfos.isAndroid ? (
          <SettingsRow
            icon="shield-lock-outline"
            title="Kill-Switch"
            subtitle={t("settings.vpn.killSwitch")}
            onPress={() => router.push("/(tabs)/(settings)/kill-switch")}
            testID="settings-kill-switch"
          />
        ) : null}
      </SettingsSection>

      <SettingsSection title={t("settings.sections.privacy")} testID="settings-section-privacy">
        <SettingsSwitchRow
          icon="incognito"
          title={t("settings.privacy.crashReporting")}
          value={crashReporting.value}
          onPress={() => void crashReporting.toggle()}
          testID="settings-crash-reporting"
        />
      </SettingsSection>

      <SettingsSection
        title={t("settings.sections.support")}
        onTitlePress={tapSupportTitle}
        testID="settings-section-support"
      >
        {showsUpdateRow ? <UpdateRow /> : null}
        {PlatformInfos.isMacOS ? (
          <SettingsRow
            icon="trash-can-outline"
            title={t(
              uninstall.armed
                ? "settings.support.uninstallConfirmTitle"
                : "settings.support.uninstall",
            )}
            subtitle={uninstall.armed ? t("settings.support.uninstallConfirmMessage") : undefined}
            onPress={() => void uninstall.press()}
            testID="settings-uninstall"
          />
        ) : null}
        {devMode ? (
          <SettingsRow
            icon="chart-timeline-variant"
            title={t("settings.support.diagnostics")}
            onPress={() => router.push("/(tabs)/(settings)/diagnostics")}
            testID="settings-diagnostics"
          />
        ) : null}
        <SettingsRow
          icon="lifebuoy"
          title={t("settings.support.helpCenter")}
          onPress={() => void openUrl(`${AppSettings.websiteUrl}/faq`)}
          testID="settings-help-center"
        />
        <SettingsRow
          icon="heart-outline"
          title={t("settings.support.about")}
          onPress={() => void openUrl(`${AppSettings.websiteUrl}/about`)}
          testID="settings-about"
        />
      </SettingsSection>

      <ThemeSheet visible={sheet === "theme"} onClose={closeSheet} />
      <LanguageSheet visible={sheet === "language"} onClose={closeSheet} />
      <LocalNetworkSheet visible={sheet === "localNetwork"} onClose={closeSheet} />
      <DnsFiltersSheet visible={sheet === "dnsFilters"} onClose={closeSheet} />
    </Content>
  );
});
