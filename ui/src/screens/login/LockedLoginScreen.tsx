import { useRouter } from "expo-router";

import { Header } from "@/chrome/Header";
import { Content } from "@/components/Content";
import { goBackOr } from "@/utils/navigation";

import { LoginPanel } from "./LoginPanel";

/** The locked group's sign-in; a sign-in returns to where it was opened from. */
export function LockedLoginScreen() {
  const router = useRouter();
  return (
    <>
      <Header logo />
      <Content scroll>
        <LoginPanel testID="screen-locked-login" onSuccess={() => goBackOr(router, "/(locked)")} />
      </Content>
    </>
  );
}
