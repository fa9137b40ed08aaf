import { StyleSheet, View } from "react-native";

import { useTheme } from "@/theme/ThemeProvider";

import { LogoMark } from "./LogoMark";

export function LoadingSplash() {
  const { colors } = useTheme();
  return (
    <View
      style={[styles.fill, { backgroundColor: colors.backgroundPrimary }]}
      testID="loading-splash"
    >
      <LogoMark width={100} color={`${colors.border}30`} />
    </View>
  );
}

const styles = StyleSheet.create({
  fill: { flex: 1, alignItems: "center", justifyContent: "center" },
});
