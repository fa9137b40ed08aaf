import { Stack } from "expo-router";

import { FadeStack } from "@/components/FadeStack";

/** The account screens; the forms open as modals. */
export function AccountStack() {
  return (
    <FadeStack>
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
    </FadeStack>
  );
}
