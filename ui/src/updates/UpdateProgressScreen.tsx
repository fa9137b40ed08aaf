import { observer } from "mobx-react-lite";
import { ActivityIndicator, StyleSheet, View } from "react-native";

import { ThemedText } from "@/components/ThemedText";
import type { I18nStore } from "@/stores/I18nStore";
import type { OtaUpdateStore } from "@/stores/OtaUpdateStore";
import { Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

/** The boot check's progress, shown once it has run long enough to be noticed. */
export const UpdateProgressScreen = observer(function UpdateProgressScreen({
  i18n,
  update,
}: {
  i18n: I18nStore;
  update: OtaUpdateStore;
}) {
  const { colors } = useTheme();
  const key = update.checking
    ? "update.checking"
    : update.downloading
      ? "update.downloading"
      : null;
  if (key === null) return null;
  void i18n.currentLanguage;
  return (
    <View
      style={[styles.fill, { backgroundColor: colors.backgroundPrimary }]}
      testID="update-progress"
    >
      <ThemedText size="F18" style={styles.title}>
        {i18n.t(key)}
      </ThemedText>
      <ActivityIndicator size="large" color={colors.textPrimary} />
    </View>
  );
});

const styles = StyleSheet.create({
  fill: { flex: 1, alignItems: "center", justifyContent: "center", padding: Spacing.X10 },
  title: { textAlign: "center", marginBottom: Spacing.X10 },
});
