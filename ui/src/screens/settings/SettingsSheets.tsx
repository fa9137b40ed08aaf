// The settings screen's four sheets: theme, language, local-network information and
// the DNS filters.
import { observer } from "mobx-react-lite";
import { StyleSheet, View } from "react-native";

import { SelectSheet } from "@/components/SelectSheet";
import { SheetModal } from "@/components/SheetModal";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { useRootStore } from "@/stores/RootStoreContext";
import { Spacing } from "@/theme/scales";
import { useTheme, type ThemePreference } from "@/theme/ThemeProvider";

import { DNS_FILTER_ROWS, toggledFilters } from "./dnsFilters";
import { languageOptions } from "./languageOptions";
import { SettingsSwitchRow } from "./SettingsRows";

interface SheetProps {
  visible: boolean;
  onClose(): void;
}

const THEMES: readonly ThemePreference[] = ["system", "dark", "light"];

export const ThemeSheet = observer(function ThemeSheet(props: SheetProps) {
  const { t } = useI18n();
  const { preference, setTheme } = useTheme();
  return (
    <SelectSheet
      {...props}
      title={t("settings.preferences.selectTheme")}
      options={THEMES.map((key) => ({ key, label: t(`settings.preferences.themes.${key}`) }))}
      selectedKey={preference}
      onSelect={(key) => setTheme(key as ThemePreference)}
      testID="settings-theme-sheet"
    />
  );
});

export const LanguageSheet = observer(function LanguageSheet(props: SheetProps) {
  const i18n = useI18n();
  return (
    <SelectSheet
      {...props}
      title={i18n.t("settings.preferences.selectLanguage")}
      options={languageOptions()}
      selectedKey={i18n.currentLanguage}
      onSelect={(key) => i18n.setLanguage(key)}
      testID="settings-language-sheet"
    />
  );
});

export const LocalNetworkSheet = observer(function LocalNetworkSheet(props: SheetProps) {
  const { t } = useI18n();
  return (
    <SheetModal
      {...props}
      title={t("settings.vpn.localNetwork.infoTitle")}
      snapPoints={[360]}
      testID="settings-local-network-sheet"
    >
      <ThemedText size="F14" color="textSecondary" style={styles.text}>
        {t("settings.vpn.localNetwork.infoText")}
      </ThemedText>
    </SheetModal>
  );
});

export const DnsFiltersSheet = observer(function DnsFiltersSheet(props: SheetProps) {
  const { t } = useI18n();
  const { vpn } = useRootStore();
  const filters = vpn.settings.dnsFilters;
  return (
    <SheetModal
      {...props}
      title={t("settings.dnsFilters.title")}
      snapPoints={[420]}
      testID="settings-dns-sheet"
    >
      <ThemedText size="F12" color="textTertiary" style={styles.text}>
        {t("settings.dnsFilters.subtitle")}
      </ThemedText>
      <View>
        {DNS_FILTER_ROWS.map((row) => (
          <SettingsSwitchRow
            key={row.key}
            icon={row.icon}
            iconRgb={row.rgb}
            title={t(`settings.dnsFilters.categories.${row.key}`)}
            subtitle={t(`settings.dnsFilters.categories.${row.key}Desc`)}
            value={filters?.[row.key] ?? false}
            onPress={() =>
              void vpn.updateSettings({
                dnsFilters: toggledFilters(vpn.settings.dnsFilters, row.key),
                reason: "dns-filter-toggle",
              })
            }
            testID={`settings-dns-${row.key}`}
          />
        ))}
      </View>
    </SheetModal>
  );
});

const styles = StyleSheet.create({
  text: { paddingHorizontal: Spacing.X12, paddingVertical: Spacing.X5 },
});
