import { Redirect, useRouter } from "expo-router";
import { observer } from "mobx-react-lite";
import { useState } from "react";

import { Header } from "@/chrome/Header";
import { Content } from "@/components/Content";
import { useRootStore } from "@/stores/RootStoreContext";
import { ACCOUNT_HREF, showAccount } from "@/utils/navigation";

import { LoginPanel } from "./LoginPanel";

/** The account tab's sign-in; an account already signed in goes to the account screen. */
export const AccountLoginScreen = observer(function AccountLoginScreen() {
  const { user } = useRootStore();
  const router = useRouter();
  const [signedInAtOpen] = useState(() => user.isLoggedIn);
  if (signedInAtOpen) return <Redirect href={ACCOUNT_HREF} />;
  return (
    <>
      <Header />
      <Content scroll>
        <LoginPanel testID="screen-account-login" onSuccess={() => showAccount(router)} />
      </Content>
    </>
  );
});
