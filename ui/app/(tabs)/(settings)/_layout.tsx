import { Stack } from "expo-router";

import { useTheme } from "@/theme/ThemeProvider";

export default function SettingsLayout() {
  const { colors } = useTheme();
  return (
    <Stack
      screenOptions={{
        headerShown: false,
        animation: "fade",
        animationDuration: 150,
        contentStyle: { backgroundColor: colors.backgroundPrimary },
      }}
    >
      <Stack.Screen name="index" options={{ title: "Settings" }} />
      <Stack.Screen name="kill-switch" options={{ title: "Kill Switch", presentation: "modal" }} />
      <Stack.Screen name="diagnostics" options={{ title: "Diagnostics", presentation: "modal" }} />
    </Stack>
  );
}
