import { Stack } from "expo-router";

import { useTheme } from "@/theme/ThemeProvider";

/** The account screens: a stack without headers whose forms open as modals. */
export function AccountStack() {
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
      <Stack.Screen name="index" options={{ title: "Account" }} />
      <Stack.Screen name="login" options={{ title: "Login", presentation: "modal" }} />
      <Stack.Screen
        name="reset-password"
        options={{ title: "Reset Password", presentation: "modal" }}
      />
      <Stack.Screen
        name="assign-email"
        options={{ title: "Assign Email", presentation: "modal" }}
      />
      <Stack.Screen name="change-password" />
    </Stack>
  );
}
