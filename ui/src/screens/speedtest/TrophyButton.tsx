import MaterialCommunityIcons from "@expo/vector-icons/MaterialCommunityIcons";
import { Pressable, StyleSheet } from "react-native";

import { useI18n } from "@/stores/hooks";
import { useTheme } from "@/theme/ThemeProvider";

/** Opens the leaderboard. */
export function TrophyButton({ onPress }: { onPress(): void }) {
  const { t } = useI18n();
  const { mode, colors } = useTheme();
  const dark = mode === "dark";
  return (
    <Pressable
      testID="trophy-button"
      accessibilityRole="button"
      accessibilityLabel={t("speedtest.topScores")}
      onPress={onPress}
      style={[
        styles.button,
        dark
          ? {
              backgroundColor: "rgba(255, 255, 255, 0.06)",
              borderColor: "rgba(255, 255, 255, 0.10)",
            }
          : { backgroundColor: "rgba(0, 0, 0, 0.04)", borderColor: "rgba(0, 0, 0, 0.08)" },
      ]}
    >
      <MaterialCommunityIcons
        name="chart-timeline-variant"
        size={18}
        color={colors.textSecondary}
      />
    </Pressable>
  );
}

const styles = StyleSheet.create({
  button: {
    width: 36,
    height: 36,
    borderRadius: 10,
    borderWidth: 1,
    alignItems: "center",
    justifyContent: "center",
  },
});
