-- What a game's developer reads in the log when the game's files fail:
-- every line the readers of layouts, time lines, models and table views
-- say about them is in English.

local T = testkit
local dir = T.tempdir()
CCFileUtils:sharedFileUtils():addSearchPath(dir)
CCFileUtils:sharedFileUtils():addSearchPath(T.scriptDir() .. "bindings/fixtures")

local files = {
    ["ui/mends.xml"] = [[
<UI>
  <Scene bogus="1">
    <Childs>
      <OutlineSprite outline="true" olWidth="0"><Frame file="tile00" sheet="sheet.plist"/></OutlineSprite>
      <LabelBMFont fntFile="missing.fnt" text="AB"/>
      <ParticleSystemQuad plist="missing.plist" total="5"/>
      <LayerColor color="ff8"><Content w="10" h="10"/></LayerColor>
      <ProgressTimer progressType="Radial" opacity="10"/>
      <MotionStreak fade="0"/>
      <Sprite><Frame file="tile0" sheet="sheet.plist"/></Sprite>
      <Sprit><Pos x="1" y="2"/></Sprit>
    </Childs>
  </Scene>
  <Node/>
</UI>]],
    ["ui/broken.xml"] = "<UI><Node></UI>",
    ["anim/broken.xml"] = "<Root>",
    ["anim/a.xml"] = [[<Root><TimeLine inherit="b" duration="1"/></Root>]],
    ["anim/b.xml"] = [[<Root><TimeLine inherit="a" duration="2"/></Root>]],
    ["anim/keys.xml"] = [[<Root fps="10"><TimeLine duration="20"><Tracks>
      <KeyFrameTrack name="k"><Frames><Frame t="-1" v="9"/><Frame t="3"/></Frames></KeyFrameTrack>
      <StepValueTrack type="vector"/>
    </Tracks></TimeLine></Root>]],
    ["tree/broken.xml"] = "<Root><Model>",
    ["tree/a.xml"] = [[<Root><Model name="a" inherit="b"/></Root>]],
    ["tree/b.xml"] = [[<Root><Model name="b" inherit="a"/></Root>]],
}

test("every line the readers say about failing files is in English", function()
    for name, text in pairs(files) do
        T.writefile(dir .. name, text)
    end
    local host = CCNode:create()
    local lines = T.logged(function()
        CCNodeManager:SharedManager():CreateNode("ui/mends")
        CCNodeManager:SharedManager():CreateNode("ui/broken")
        for _, name in ipairs({ "anim/broken", "anim/a", "anim/keys" }) do
            -- (one with no node to bind is a script error of its own)
            pcall(function() CCATimeLineManager:SharedManager():PlayTimeLine(name, host) end)
        end
        for _, name in ipairs({ "tree/broken", "tree/a", "tree/none" }) do
            CCModelManager:SharedManager():CreateModel(name)
        end
        for _, template in ipairs({ "ui/none", "" }) do
            local cells = CCLuaTableView:create()
            cells:setViewSize(CCSize(100, 100))
            cells:SetCellSize(100, 40)
            cells:SetCellTemplate(template)
            cells:SetCellNum(3)
            cells:reloadData()
        end
    end)
    local all = table.concat(lines, "\n")
    T.ok(#lines >= 20, "the files fail, each in its way:\n" .. all)
    for _, line in ipairs(lines) do
        T.ok(not line:find("[^\t\32-\126]"), "a line in English: " .. line)
    end
end)
