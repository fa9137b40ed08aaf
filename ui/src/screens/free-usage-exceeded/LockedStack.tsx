import { Stack } from "expo-router";

import { useTheme } from "@/theme/ThemeProvider";

/** The locked group: the usage-limit screen and its sign-in, without headers. */
export function LockedStack() {
  const { colors } = useTheme();
  return (
    <Stack
      screenOptions={{
        headerShown: false,
        animation: "fade",
        animationDuration: 150,
        contentStyle: { backgroundColor: colors.backgroundPrimary },
      }}
    />
  );
}
