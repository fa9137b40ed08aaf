import type { ReactNode } from "react";
import { StyleSheet, View } from "react-native";

import { Spacing } from "@/theme/scales";
import { useTheme } from "@/theme/ThemeProvider";

import { ThemedText } from "./ThemedText";

/** A card on the secondary background with a bold title. */
export function InfoCard({ title, children }: { title: string; children?: ReactNode }) {
  const { colors } = useTheme();
  return (
    <View style={[styles.card, { backgroundColor: colors.backgroundSecondary }]}>
      <ThemedText fontFamily="bold" size="F16">
        {title}
      </ThemedText>
      {children}
    </View>
  );
}

const styles = StyleSheet.create({
  card: { padding: Spacing.X8, borderRadius: Spacing.X6, gap: Spacing.X4 },
});
