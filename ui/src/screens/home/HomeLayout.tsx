import { Stack } from "expo-router";

import { useTheme } from "@/theme/ThemeProvider";

/** The home tab's stack: the connect screen, without a header. */
export function HomeLayout() {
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
      <Stack.Screen name="index" options={{ title: "Home" }} />
    </Stack>
  );
}
