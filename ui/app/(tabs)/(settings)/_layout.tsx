import { Stack } from "expo-router";

import { FadeStack } from "@/components/FadeStack";

export default function SettingsLayout() {
  return (
    <FadeStack>
      <Stack.Screen name="index" options={{ title: "Settings" }} />
      <Stack.Screen name="kill-switch" options={{ title: "Kill Switch", presentation: "modal" }} />
      <Stack.Screen name="diagnostics" options={{ title: "Diagnostics", presentation: "modal" }} />
    </FadeStack>
  );
}
