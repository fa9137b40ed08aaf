// How to turn on the system's always-on VPN; Android only, but its route exists everywhere.
import MaterialCommunityIcons from "@expo/vector-icons/MaterialCommunityIcons";
import { observer } from "mobx-react-lite";
import { Linking, StyleSheet, View } from "react-native";

import { Header } from "@/chrome/Header";
import { Content } from "@/components/Content";
import { LogoMark } from "@/components/LogoMark";
import { ThemedButton } from "@/components/ThemedButton";
import { ThemedText } from "@/components/ThemedText";
import { useI18n } from "@/stores/hooks";
import { IconSize, Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

type IconName = keyof typeof MaterialCommunityIcons.glyphMap;

const REASONS: readonly [string, IconName][] = [
  ["outOfMemory", "memory"],
  ["crashes", "alert-circle-outline"],
  ["playStoreUpdates", "store"],
  ["batteryOptimization", "battery-low"],
];

export const KillSwitchScreen = observer(function KillSwitchScreen() {
  const { t } = useI18n();
  const { colors } = useTheme();
  return (
    <>
      <Header title={t("killSwitch.title")} />
      <Content scroll testID="screen-kill-switch">
        <View style={styles.watermark} pointerEvents="none">
          <LogoMark width={100} color={`${colors.border}30`} />
        </View>
        <View style={styles.centre}>
          <MaterialCommunityIcons
            name="shield-lock-outline"
            size={IconSize.X16}
            color={colors.primary}
          />
          <ThemedText size="F20" fontFamily="bold" style={styles.centredText}>
            {t("killSwitch.activateTitle")}
          </ThemedText>
          <ThemedText size="F14" color="textSecondary" style={styles.centredText}>
            {t("killSwitch.warning")}
          </ThemedText>
        </View>
        {[1, 2, 3].map((step) => (
          <View key={step} style={styles.step}>
            <View style={[styles.stepNumber, { backgroundColor: colors.primary }]}>
              <ThemedText size="F12" color="textOnPrimary" fontFamily="bold">
                {String(step)}
              </ThemedText>
            </View>
            <ThemedText size="F14" style={styles.flex}>
              {t(`killSwitch.steps.step${step}`)}
            </ThemedText>
          </View>
        ))}
        <ThemedButton
          accessibilityRole="button"
          onPress={() => void Linking.openSettings().catch(() => undefined)}
          style={styles.button}
        >
          <ThemedText color="textOnPrimary" fontFamily="semiBold">
            {t("killSwitch.goToSettings")}
          </ThemedText>
        </ThemedButton>
        <View style={[styles.card, { backgroundColor: colors.backgroundSecondary }]}>
          <ThemedText size="F16" fontFamily="bold">
            {t("killSwitch.info.title")}
          </ThemedText>
          <ThemedText size="F12" color="textSecondary">
            {t("killSwitch.info.connectionHold")}
          </ThemedText>
          <ThemedText size="F12" fontFamily="semiBold">
            {t("killSwitch.info.situationsTitle")}
          </ThemedText>
          {REASONS.map(([reason, icon]) => (
            <View key={reason} style={styles.reason}>
              <MaterialCommunityIcons name={icon} size={IconSize.X5} color={colors.textTertiary} />
              <ThemedText size="F12" style={styles.flex}>
                {t(`killSwitch.info.reasons.${reason}`)}
              </ThemedText>
            </View>
          ))}
          <ThemedText size="F12" color="textSecondary">
            {t("killSwitch.info.conclusion")}
          </ThemedText>
        </View>
      </Content>
    </>
  );
});

const styles = StyleSheet.create({
  watermark: { position: "absolute", right: Spacing.X8, bottom: Spacing.X8 },
  centre: { alignItems: "center", gap: Spacing.X6, marginVertical: Spacing.X12 },
  centredText: { textAlign: "center" },
  step: { flexDirection: "row", alignItems: "center", gap: Spacing.X7, marginBottom: Spacing.X7 },
  stepNumber: {
    width: 24,
    height: 24,
    borderRadius: 12,
    alignItems: "center",
    justifyContent: "center",
  },
  flex: { flex: 1 },
  button: { alignItems: "center", marginVertical: Spacing.X12 },
  card: { borderRadius: Spacing.X8, padding: Spacing.X12, gap: Spacing.X5 },
  reason: { flexDirection: "row", alignItems: "center", gap: Spacing.X5 },
});
