import { Stack } from "expo-router";

import { useTheme } from "@/theme/ThemeProvider";

/** The speed-test tab's stack: one screen, without a header. */
export function SpeedtestLayout() {
  const { colors } = useTheme();
  return (
    <Stack
      screenOptions={{
        headerShown: false,
        animation: "fade",
        animationDuration: 150,
        contentStyle: { width: "100%", backgroundColor: colors.backgroundPrimary },
      }}
    >
      <Stack.Screen name="index" options={{ title: "Speedtest" }} />
    </Stack>
  );
}
