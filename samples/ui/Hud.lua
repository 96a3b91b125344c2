-- The class of ui/hud.xml's root: the title and the server panel. The
-- layout's ids (title, rule, panel, lamp, state, news, pings) are members.
local Hud = {}

function Hud:setState(text, lamp)
    self.state:setString(text)
    self.lamp:setColor(lamp)
end

-- The latest news, and a star rising above the lamp.
function Hud:showNews(text)
    self.news:setString(text)
    local star = CCSprite:createWithSpriteFrameName("star.png")
    if not star then
        return
    end
    star:setPosition(ccp(60, 780))
    local actions = CCArray:create()
    actions:addObject(CCSpawn:createWithTwoActions(CCMoveBy:create(1.2, ccp(0, 160)), CCFadeOut:create(1.2)))
    actions:addObject(CCCallFuncN:create(function(node)
        node:removeFromParentAndCleanup(true)
    end))
    star:runAction(CCSequence:create(actions))
    self:addChild(star)
end

function Hud:showPings(text)
    self.pings:setString(text)
end

return Hud
